#pragma once
// The TCP command connection to a terminal: one connection per operation, opened from the
// local address, used by one thread, closed (reset at once) by the operation that opened it.
//
// Waits are inactivity waits: a wait of N ms ends when N ms pass without a byte moving, so a
// slow but steady transfer never times out while a silent peer does. An exchange also sets an
// overall deadline (ExchangeDeadline), so that a peer dripping one byte just inside each wait
// cannot hold it without end: past the deadline a receive times out and a send fails as if their
// own wait had passed.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <netinet/in.h>

#include "core/clock.h"
#include "core/fd.h"

namespace orvane {

// Bytes the socket gave beyond what a receive asked for; the next receive takes them first. A
// reply then costs one or two receive calls instead of one per field (the start code is hunted
// byte by byte).
struct TcpReadAhead {
    static constexpr std::size_t kSize = 16384;
    std::unique_ptr<std::uint8_t[]> bytes; // made by the first receive
    std::size_t begin = 0;
    std::size_t end = 0;
    // A request went out since the last receive: its reply cannot be there yet, so the next
    // receive waits before it asks the socket.
    bool requestSent = false;

    [[nodiscard]] std::size_t Held() const { return end - begin; }
};

struct TcpLink {
    Fd socket;          // invalid until connected and after a failed connect
    sockaddr_in peer{}; // the terminal's address and port
    // Written into every request header. The caller sets it after connecting: the addressed
    // terminal's own ID, also when it is an RS485 slave reached through its parent's address.
    std::uint32_t deviceId = 0;
    const Clock* clock = &RealClock(); // the waits and the pause after connecting
    TcpReadAhead ahead;
    // No wait of a receive or send goes past this moment (max(): no deadline).
    Clock::TimePoint deadline = Clock::TimePoint::max();
};

// Sets the link's deadline to `limit` from now for as long as it lives (an earlier deadline
// already set, by the exchange this one is part of, stays), and puts the previous one back.
class ExchangeDeadline {
public:
    ExchangeDeadline(TcpLink& link, std::chrono::milliseconds limit)
        : link_(link), previous_(link.deadline) {
        link.deadline = std::min(previous_, link.clock->Now() + limit);
    }
    ~ExchangeDeadline() { link_.deadline = previous_; }
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

private:
    TcpLink& link_;
    Clock::TimePoint previous_;
};

inline constexpr int kConnectWaitMs = 2000;
inline constexpr int kConnectPauseMs = 100;

// Connects to `terminalAddress`:`port` from `localAddress` (any local port): non-blocking connect
// within 2 seconds, linger 0 (closing resets the connection), no send coalescing. Returns 0,
// kErrSocketCreate (no socket), kErrSocketBind (cannot bind the local address),
// kErrSocketNonBlocking (cannot make the socket non-blocking) or kErrConnect (no connection within
// the limit, or a bad terminal address).
[[nodiscard]] int TcpConnect(TcpLink& link, std::string_view terminalAddress,
                             std::string_view localAddress, std::uint16_t port);

// Closes the connection if it is open.
void TcpClose(TcpLink& link);

// Receives exactly `buffer.size()` bytes. Returns that count; 0 when `waitMs` passed without
// a byte arriving (bytes already taken are not counted); fewer when the peer closed the
// connection; -1 on a receive error.
[[nodiscard]] int TcpReceiveExact(TcpLink& link, std::span<std::uint8_t> buffer, int waitMs);

// Waits up to `wait` for something to receive: true when bytes are held or arrive, or the peer
// closed or reset the connection (the next receive tells which).
[[nodiscard]] bool TcpWaitReadable(TcpLink& link, std::chrono::milliseconds wait);

// True when the peer closed or reset the connection and no received byte is left to take.
[[nodiscard]] bool TcpPeerClosed(TcpLink& link);

// Drops every byte already waiting on the socket (a stale reply), then sends all of `data`.
// Returns the count sent, or -1 when a send failed or `waitMs` passed without progress.
[[nodiscard]] int TcpSendExact(TcpLink& link, std::span<const std::uint8_t> data, int waitMs);

} // namespace orvane

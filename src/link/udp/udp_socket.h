#pragma once
// The one IPv4 datagram socket every UDP exchange with the terminals runs on (port 51210): where
// its datagrams go, the clock its windows count on, and a seam that feeds it scripted datagrams.

#include <cstdint>
#include <span>
#include <string_view>
#include <sys/types.h>

#include "core/clock.h"
#include "core/fd.h"

namespace orvane {

inline constexpr std::uint16_t kTerminalUdpPort = 51210;
inline constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu; // 255.255.255.255

// An IPv4 address in network byte order and a port in host order.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// Where datagrams "to the terminals" go: a terminal's address at port 51210, a broadcast to
// 255.255.255.255:51210. Unit tests on loopback point both at fake terminals on 127.0.0.1, so
// nothing they send can leave the machine.
struct UdpTargets {
    Ipv4Endpoint broadcast{kLimitedBroadcast, kTerminalUdpPort};
    std::uint16_t port = kTerminalUdpPort; // of a terminal reached by its address
    std::uint32_t redirect = 0; // when set, replaces every terminal address (network order)
};

// Where a UdpSocket's datagrams go and come from instead of its descriptor, for feeding the
// exchanges scripted datagrams without any socket. Readiness is then the socket Clock's answer
// for descriptor -1.
class DatagramIo {
public:
    virtual ~DatagramIo() = default;
    // As SendDatagram, ReceiveDatagram and DiscardPending (udp_io.h).
    virtual ssize_t Send(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) = 0;
    virtual ssize_t Receive(std::span<std::uint8_t> space, Ipv4Endpoint& from) = 0;
    virtual void DiscardPending() = 0;
};

// Owns one IPv4 datagram socket; closes it when destroyed. Move-only.
class UdpSocket {
public:
    UdpSocket() = default;
    explicit UdpSocket(int fd) : fd_(fd) {}

    int Fd() const { return fd_.Get(); }
    bool Valid() const { return fd_.Valid(); }
    void Close() { fd_.Reset(); }

    const orvane::Clock& Clock() const { return *clock_; }
    void SetClock(const orvane::Clock& clock) { clock_ = &clock; }

    const UdpTargets& Targets() const { return targets_; }
    void SetTargets(const UdpTargets& targets) { targets_ = targets; }

    // Not owned; null (the default) uses the descriptor.
    DatagramIo* Io() const { return io_; }
    void SetIo(DatagramIo* io) { io_ = io; }

    // The destination actually used for `address` (network order): the limited broadcast goes
    // to Targets().broadcast, any other address to Targets().port (and Targets().redirect).
    Ipv4Endpoint Destination(std::uint32_t address) const;

private:
    orvane::Fd fd_;
    const orvane::Clock* clock_ = &RealClock();
    UdpTargets targets_;
    DatagramIo* io_ = nullptr;
};

// Opens the shared UDP socket: address reuse and broadcast on, a receive buffer large enough
// for a burst of 512 search replies, bound to `localAddress` (dotted text) and `localPort`,
// else to the wildcard address and the same port. Returns 0, kErrSocketCreate
// or kErrSocketBind (the socket is then closed).
[[nodiscard]] int OpenUdpSocket(std::string_view localAddress, std::uint16_t localPort,
                                UdpSocket& socket);

} // namespace orvane

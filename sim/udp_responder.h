#pragma once
// The UDP side of the simulated terminals on port 51210: the discovery exchange (search,
// network record read and write) and the sealed block exchange (0x4A2 read, 0x4A3 write).
//
// One socket per terminal address answers what is sent to that address, and replies always
// leave from the terminal's own address; one wildcard socket takes the broadcasts. Terminals
// sharing an address share its socket and are told apart by the deviceId in each request; a
// search gets one reply per terminal. Replies that a fault delays wait in a queue, so one slow
// terminal holds up no other. A write that changes a terminal's address moves it only after
// its reply has left; Rebind() then follows the terminals to their new addresses.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <poll.h>
#include <span>
#include <string>
#include <vector>

#include "link/frame/frame.h"
#include "link/udp/udp_transport.h"
#include "state_file.h"
#include "terminal.h"

namespace orvane::sim {

class UdpResponder {
public:
    using Clock = std::chrono::steady_clock;

    UdpResponder(std::vector<Terminal>& terminals, const StateWriter& state, bool verbose);

    // Binds the wildcard socket and one socket per terminal address, port 51210.
    bool Open(std::string& error);
    // Binds the addresses terminals moved to and closes those no terminal has any more.
    void Rebind();

    // Told, once the reply to a discovery write has left, which terminal took the write.
    void OnRecordWritten(std::function<void(std::size_t)> written) {
        written_ = std::move(written);
    }

    // The sockets to poll for input.
    void AppendPollFds(std::vector<pollfd>& fds) const;
    // Takes and answers the datagrams waiting on `fd`.
    void OnReadable(int fd);
    // Sends every queued datagram that is due and reports the writes taken; returns the
    // milliseconds until the next one (-1 when the queue is empty). Not called while a socket
    // is being read, since a terminal that moves closes sockets.
    int SendDue();

private:
    struct BoundSocket {
        UdpSocket socket;
        std::uint32_t address = 0; // network order; 0 for the wildcard socket
    };
    // A datagram waiting for its time, or the report that a terminal took a write. The socket
    // is chosen when it is sent, so a terminal that moved in between sends from where it is.
    struct Outgoing {
        bool written = false;     // the report, not a datagram
        std::size_t terminal = 0; // whose datagram, or who took the write
        std::uint32_t from = 0;   // the address it leaves from; 0: the terminal's own
        Ipv4Endpoint to;
        std::vector<std::uint8_t> bytes;
    };

    void HandleDatagram(const BoundSocket& on, const Ipv4Endpoint& from,
                        std::span<std::uint8_t> datagram);
    void HandleDiscovery(const BoundSocket& on, const Ipv4Endpoint& from, const IPPacket& packet);
    void HandleSealed(Terminal& t, const Ipv4Endpoint& from, const FrameHeader& h,
                      std::span<const std::uint8_t> payload);

    void StartRead(Terminal& t, const Ipv4Endpoint& from, const FrameHeader& h);
    void SendReadChunk(Terminal& t);
    void StartWrite(Terminal& t, const Ipv4Endpoint& from, const FrameHeader& h);
    void TakeWriteChunk(Terminal& t, const FrameHeader& h, std::span<const std::uint8_t> payload);

    // Seals one datagram from `t` (applying its faults) and queues it to the session's peer.
    void SendSealed(Terminal& t, FrameHeader fields, std::span<const std::uint8_t> payload);
    void SendDiscoveryReply(Terminal& t, const Ipv4Endpoint& to, std::uint16_t command,
                            std::span<const std::uint8_t> payload);
    // Applies the terminal's size faults, copies, drops and delay, then queues.
    void Emit(Terminal& t, const Ipv4Endpoint& to, std::vector<std::uint8_t> bytes);
    // Sends the due datagrams up to the first report of a write (left to SendDue).
    int SendDatagramsDue();
    bool Bind(std::uint32_t address, std::string& error);

    bool Serves(const BoundSocket& on, const Terminal& t) const;
    int SocketFor(const Terminal& t) const;
    std::size_t Index(const Terminal& t) const {
        return static_cast<std::size_t>(&t - terminals_.data());
    }
    // The socket bound to `address`, or -1.
    int SocketOn(std::uint32_t address) const;
    [[gnu::format(printf, 2, 3)]] void Log(const char* format, ...) const;

    std::vector<Terminal>& terminals_;
    const StateWriter& state_;
    bool verbose_;
    std::vector<BoundSocket> sockets_;
    std::multimap<Clock::time_point, Outgoing> queue_;
    std::function<void(std::size_t)> written_;
};

} // namespace orvane::sim

// A UdpSocket whose datagrams go through a DatagramIo: the exchanges send and receive there
// and nowhere else, and a wait sees only what has arrived.

#include <gtest/gtest.h>

#include <deque>
#include <poll.h>

#include "link/udp/sealed_datagram.h"
#include "link/udp/udp_io.h"
#include "link/udp/udp_transport.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDevice = 0x20010203;
constexpr std::uint32_t kTerminal = 0x0A0112C6; // 198.18.1.10, network order

// A terminal in memory: each wait for input lets its next prepared datagram arrive.
class ScriptedTerminal : public DatagramIo, public Clock {
public:
    // Datagrams still on their way. Receive and DiscardPending do not see them until WaitReady
    // moves them to arrived.
    std::deque<Bytes> prepared;
    std::deque<Bytes> arrived;
    std::vector<std::pair<Ipv4Endpoint, Bytes>> sent;

    // The span only borrows the caller's bytes, so a copy is kept for the checks after the
    // exchange.
    ssize_t Send(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) override {
        sent.emplace_back(to, Bytes(bytes.begin(), bytes.end()));
        return static_cast<ssize_t>(bytes.size());
    }
    // Never blocks: with nothing arrived it returns -1. A datagram larger than the space also
    // gives -1 and stays at the front of the queue.
    ssize_t Receive(std::span<std::uint8_t> space, Ipv4Endpoint& from) override {
        if (arrived.empty() || arrived.front().size() > space.size())
            return -1;
        const Bytes d = arrived.front();
        arrived.pop_front();
        std::copy(d.begin(), d.end(), space.begin());
        from = {kTerminal, kTerminalUdpPort};
        return static_cast<ssize_t>(d.size());
    }
    void DiscardPending() override { arrived.clear(); }

    TimePoint Now() const override { return TimePoint(elapsed_); }
    // Time moves only by this call and by waits that find nothing, so no test really sleeps.
    void Pause(std::chrono::milliseconds d) const override { elapsed_ += d; }
    bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const override {
        EXPECT_EQ(fd, -1) << "no descriptor is waited on";
        // Clock declares the wait const, but here a wait also moves a datagram between the queues.
        // The tests create the object non-const, so the cast is well defined.
        auto& self = const_cast<ScriptedTerminal&>(*this);
        // The next datagram comes only once the earlier one was taken, so at most one arrives per
        // wait.
        if ((events & POLLIN) != 0 && self.arrived.empty() && !self.prepared.empty()) {
            self.arrived.push_back(self.prepared.front());
            self.prepared.pop_front();
        }
        if ((events & POLLOUT) != 0 || !arrived.empty())
            return true;
        // Even a zero timeout costs 1 ms, so a loop that polls until a deadline reaches it.
        elapsed_ += std::max(timeout, std::chrono::milliseconds(1));
        return false;
    }

private:
    mutable TimePoint::duration elapsed_{};
};

// Builds a datagram as the terminal would send it, with the block read command and the given
// sequence number.
Bytes Chunk(std::uint16_t sequence, const Bytes& payload) {
    FrameHeader fields;
    fields.deviceId = kDevice;
    fields.sequence = sequence;
    fields.command = kCmdReadBlockUdp;
    SealedDatagram d;
    BuildSealedDatagram(fields, payload, d);
    return Bytes(d.begin(), d.end());
}

TEST(DatagramIoTest, BlockReadRunsThroughTheIoAlone) {
    ScriptedTerminal terminal;
    UdpSocket socket; // no descriptor at all
    socket.SetClock(terminal);
    socket.SetIo(&terminal);
    const Bytes block(300, 0x5A);
    terminal.prepared = {Chunk(1, block)};

    // The space is larger than the 300 byte block, so length must come from the data received and
    // not from the buffer.
    Bytes destination(1024);
    std::size_t length = 0;
    ASSERT_EQ(ReadBlockUdp(socket, kTerminal, kDevice, 80, destination, length), kLinkOk);
    ASSERT_EQ(length, block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), destination.begin()));
    // The request, then the acknowledgement of the one chunk, both to the terminal's port.
    ASSERT_EQ(terminal.sent.size(), 2u);
    for (const auto& [to, bytes] : terminal.sent) {
        EXPECT_EQ(to.address, kTerminal);
        EXPECT_EQ(to.port, kTerminalUdpPort);
        EXPECT_EQ(bytes.size(), kSealedDatagramSize);
    }
}

// The two arrived datagrams are dropped, while the prepared one survives because no wait has
// delivered it yet. The wait after the discard brings it in, and its 30 bytes tell it from the
// dropped ones of 10 and 20.
TEST(DatagramIoTest, DiscardDropsWhatArrivedOnly) {
    ScriptedTerminal terminal;
    UdpSocket socket;
    socket.SetClock(terminal);
    socket.SetIo(&terminal);
    terminal.arrived = {Bytes(10, 1), Bytes(20, 2)};
    terminal.prepared = {Bytes(30, 3)};
    DiscardPending(socket);
    EXPECT_TRUE(terminal.arrived.empty());
    ASSERT_TRUE(socket.Clock().WaitReady(socket.Fd(), POLLIN, std::chrono::milliseconds(5)));
    std::array<std::uint8_t, 64> space{};
    Ipv4Endpoint from;
    EXPECT_EQ(ReceiveDatagram(socket, space, from), 30);
    EXPECT_EQ(from.address, kTerminal);
}

} // namespace
} // namespace orvane

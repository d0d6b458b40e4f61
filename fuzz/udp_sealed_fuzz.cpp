// Sealed UDP datagrams and chunk sequences: the plain and the broadcast receive, and the block
// read and write exchanges around them, fed by a scripted terminal.

#include <numeric>

#include "datagram_peer.h"
#include "link/udp/udp_transport.h"

namespace orvane::fuzz {
namespace {

constexpr std::uint32_t kTerminal = 0x1400A8C0u;          // 192.168.0.20, network order
constexpr std::uint32_t kBroadcastTerminal = 0x010AFEA9u; // 169.254.10.1, network order

} // namespace
} // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    InstallFuzzLinkSettings();
    Reader in(std::span(data, size));
    const std::uint8_t mode = in.U8() % 5;
    const std::uint32_t deviceId = in.U32();
    // Room the caller gives the reply: up to 16 chunks' worth.
    std::vector<std::uint8_t> destination(in.U16() % (16 * kSealedChunkPayload + 1));
    DatagramPeer peer(in, kTerminal);
    FeedClock clock(peer);
    UdpSocket socket;
    socket.SetClock(clock);
    socket.SetIo(&peer);
    SequenceCounter sequence;
    SealedReply reply;
    switch (mode) {
    case 0:
    case 1: {
        const std::uint16_t command = kCmdReadBlockUdp;
        const int r = mode == 0 ? ReceiveSealedUdp(socket, deviceId, sequence, command, destination,
                                                   reply, kTerminal)
                                : ReceiveSealedUdpBroadcast(socket, deviceId, sequence, command,
                                                            destination, reply);
        if (r == kLinkOk) {
            FUZZ_CHECK(reply.length <= destination.size());
            // Every accepted chunk came in its own datagram of at most 928 payload bytes.
            FUZZ_CHECK(reply.length <= peer.Delivered() * kSealedChunkPayload);
            FUZZ_CHECK(reply.sender.address == kTerminal || mode == 1);
        }
        break;
    }
    case 2:
    case 3: {
        std::size_t length = 0;
        const std::uint32_t terminal = mode == 2 ? kTerminal : kBroadcastTerminal;
        if (ReadBlockUdp(socket, terminal, deviceId, in.U16(), destination, length) == kLinkOk) {
            FUZZ_CHECK(length <= destination.size());
            FUZZ_CHECK(length <= peer.Delivered() * kSealedChunkPayload);
        } else {
            FUZZ_CHECK(length == 0);
        }
        break;
    }
    default: {
        std::iota(destination.begin(), destination.end(), std::uint8_t{0});
        const std::uint32_t terminal = (in.U8() & 1) != 0 ? kTerminal : kBroadcastTerminal;
        static_cast<void>(WriteBlockUdp(socket, terminal, deviceId, in.U16(), destination));
        break;
    }
    }
    return 0;
}

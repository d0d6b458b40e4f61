// Discovery frames: the parser itself, the subnet search's reply handling and the 0x1001
// network-configuration read (and the 0x1002 write's wait), fed by a scripted terminal.

#include <algorithm>

#include "datagram_peer.h"
#include "link/udp/discovery.h"

namespace orvane::fuzz {
namespace {

// Stored low byte first on a little-endian machine, the value lies in memory as C0 A8 00 14, which
// is 192, 168, 0, 20.
constexpr std::uint32_t kTerminal = 0x1400A8C0u; // 192.168.0.20, network order

// Holds for a record decoded from arbitrary bytes: encoding and decoding it again must lose
// nothing, and each address text must fit its field and end before a NUL.
void CheckRecord(const NetworkRecord108& record) {
    std::array<std::uint8_t, NetworkRecord108::kSize> bytes{};
    record.Encode(bytes);
    FUZZ_CHECK(NetworkRecord108::Decode(bytes) == record);
    for (const std::string& text :
         {record.IpAddress(), record.Gateway(), record.SubnetMask(), record.ServerAddress()}) {
        FUZZ_CHECK(text.size() <= NetworkRecord108::kTextSize);
        FUZZ_CHECK(text.find('\0') == std::string::npos);
    }
}

void ParseOnly(std::span<const std::uint8_t> datagram) {
    IPPacket packet;
    if (!ParseDiscoveryFrame(datagram, packet))
        return;
    const std::size_t length = packet.header.length;
    // Both bounds are checked before the comparison below, which reads `length` bytes from the
    // packet and from the datagram.
    FUZZ_CHECK(length <= kDiscoveryMaxPayload);
    FUZZ_CHECK(kDiscoveryHeaderSize + length <= datagram.size());
    FUZZ_CHECK(std::equal(packet.payload.begin(), packet.payload.begin() + length,
                          datagram.begin() + kDiscoveryHeaderSize));
}

} // namespace
} // namespace orvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    InstallFuzzLinkSettings();
    Reader in(std::span(data, size));
    // The first byte picks the target by its remainder: 0 parser, 1 search, 2 read, 3 write; a
    // byte of 6 gives 2.
    const std::uint8_t mode = in.U8() % 4;
    if (mode == 0) {
        ParseOnly(in.Rest());
        return 0;
    }
    // The peer keeps a reference to `in`, so bytes taken directly below, such as the device id,
    // come off the script before the first scripted item.
    DatagramPeer peer(in, kTerminal);
    FeedClock clock(peer);
    UdpSocket socket;
    socket.SetClock(clock);
    socket.SetIo(&peer);
    if (mode == 1) {
        IPPacket packet;
        Ipv4Endpoint sender;
        SearchResults results;
        FUZZ_CHECK(SearchSubnet(socket, packet, sender, results) == kLinkOk);
        // An upper bound only, since Delivered() also counts silences and datagrams that the
        // search rejects.
        FUZZ_CHECK(results.count <= peer.Delivered());
        for (std::size_t i = 0; i < results.count; ++i) {
            const SearchEntry& e = results.entries[i];
            FUZZ_CHECK(e.deviceType >= 1 && e.deviceType <= 17);
            FUZZ_CHECK(e.address == kTerminal || e.address == kOtherSender);
        }
    } else if (mode == 2) {
        NetworkRecord108 record;
        if (ReadNetConfigDiscovery(socket, in.U32(), record) == kLinkOk)
            CheckRecord(record);
    } else {
        // Zeroed first, so input shorter than a record leaves a tail of zeros.
        std::array<std::uint8_t, NetworkRecord108::kSize> bytes{};
        const auto given = in.Bytes(bytes.size());
        std::copy(given.begin(), given.end(), bytes.begin());
        const NetworkRecord108 record = NetworkRecord108::Decode(bytes);
        CheckRecord(record);
        // Either outcome is acceptable, because the script decides whether a fitting reply
        // arrives.
        static_cast<void>(WriteNetConfigDiscovery(socket, in.U32(), record));
    }
    return 0;
}

#pragma once
// The discovery exchange on UDP port 51210: plain 1024-byte discovery frames for the subnet
// search (0x1000) and the network-configuration read (0x1001) and write (0x1002). Requests
// that address one terminal are broadcast too; the terminal is selected by the deviceId in the
// header. Windows are whole seconds of the socket's Clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "link/frame/frame.h"
#include "link/records/network_record.h"
#include "link/udp/udp_transport.h"

namespace orvane {

inline constexpr std::size_t kMaxSearchResults = 512;
inline constexpr std::uint32_t kDiscoveryItemNetworkConfig = 4;

// Layout of the search reply payload (the terminal's address is the datagram's source).
inline constexpr std::size_t kSearchReplyDeviceId = 0;   // u32
inline constexpr std::size_t kSearchReplyDeviceType = 4; // u16, accepted 1..17
inline constexpr std::size_t kSearchReplyDhcp = 6;       // u8
inline constexpr std::size_t kSearchReplyServerMode = 7; // u8
inline constexpr std::size_t kSearchReplyPort = 24;      // u16
inline constexpr std::size_t kSearchReplyServer = 28;    // IPv4 value
inline constexpr std::size_t kSearchReplySize = 32;

// The envelope of the record in the 0x1001 reply and the 0x1002 request: the values 4, 116,
// 4, 108, then the record at payload offset 16.
inline constexpr std::array<std::uint32_t, 4> kNetworkEnvelope = {4, 116, 4, 108};
inline constexpr std::size_t kNetworkEnvelopeSize = 16;

// One accepted search reply.
struct SearchEntry {
    std::uint32_t deviceId = 0;
    std::uint16_t deviceType = 0;
    std::uint32_t address = 0; // the reply's source address, network byte order
    std::uint16_t port = 0;    // the terminal's TCP command port
    std::uint8_t dhcp = 0;
    std::uint8_t useServer = 0;
    std::uint32_t serverAddress = 0; // network byte order
};

// Room for 512 entries, in arrival order; replies beyond 512 are not stored.
struct SearchResults {
    std::array<SearchEntry, kMaxSearchResults> entries{};
    std::size_t count = 0;
};

// Sends one discovery request to `destination` (dotted text, "255.255.255.255" broadcasts):
// 0x1000 search (deviceId 0, search marker 1), 0x1001 configuration read (item code 4),
// 0x1002 configuration write with its 988-byte `payload`. Nothing is sent when the socket is
// not writable at once. Returns whether the datagram was sent.
[[nodiscard]] bool SendDiscovery(UdpSocket& socket, std::string_view destination,
                                 std::uint16_t command, std::uint32_t deviceId,
                                 std::span<const std::uint8_t> payload = {});

// Waits up to `waitMs` for one datagram and parses it as a discovery frame into `packet`.
// A timed-out wait, a receive error, an oversized datagram or a failed parse is no reply.
[[nodiscard]] bool ReceiveDiscovery(UdpSocket& socket, int waitMs, IPPacket& packet,
                                    Ipv4Endpoint& sender);

// Broadcasts the search and collects replies for 5 whole seconds (15 ms polls) into `packet`
// and `sender` (the link context's), appending each reply with command 0x1000 and device type
// 1..17 to `results`. Entries are not de-duplicated. Returns 0.
[[nodiscard]] int SearchSubnet(UdpSocket& socket, IPPacket& packet, Ipv4Endpoint& sender,
                               SearchResults& results);

// Reads the network record of terminal `deviceId` (0x1001, broadcast; 3 whole seconds, 10 ms
// polls). The first reply with command 0x1001, `deviceId` in its header and a payload holding
// the record counts; replies of other terminals, to exchanges running at the same time on the
// segment, are passed over. Returns 0 or kDiscoveryNoReply.
[[nodiscard]] int ReadNetConfigDiscovery(UdpSocket& socket, std::uint32_t deviceId,
                                         NetworkRecord108& record);

// Writes the network record of terminal `deviceId` (0x1002, broadcast; 2 whole seconds, 10 ms
// polls); a reply with command 0x1002 and `deviceId` in its header is success, one from another
// terminal is passed over, and so is the request itself when the socket hears its own broadcast.
// Write back a record as read, with changes, so the bytes the tool does not interpret are kept.
// Returns 0 or kDiscoveryNoReply.
[[nodiscard]] int WriteNetConfigDiscovery(UdpSocket& socket, std::uint32_t deviceId,
                                          const NetworkRecord108& record);

} // namespace orvane

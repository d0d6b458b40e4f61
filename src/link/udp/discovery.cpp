/*
 * Talks to terminals in plain discovery frames: a subnet search, a configuration read and a
 * configuration write. Each exchange notes the start time, broadcasts one request, then polls for
 * frames until its window of whole seconds closes, passing over those that do not match. The read
 * and the write stop at the first match, while the search listens to the end. A failed send is not
 * reported on its own; it shows as a window without replies.
 */
#include "link/udp/discovery.h"

#include <algorithm>
#include <poll.h>

#include "core/bytes.h"
#include "core/ipv4_text.h"
#include "link/udp/udp_io.h"

namespace orvane {
namespace {

constexpr long long kSearchSeconds = 5;
constexpr long long kReadConfigSeconds = 3;
constexpr long long kWriteConfigSeconds = 2;
constexpr int kSearchPollMs = 15;
constexpr int kConfigPollMs = 10;
constexpr std::size_t kNetworkReplyMinimum = kNetworkEnvelopeSize + NetworkRecord108::kSize;
constexpr std::string_view kBroadcastText = "255.255.255.255";

} // namespace

bool SendDiscovery(UdpSocket& socket, std::string_view destination, std::uint16_t command,
                   std::uint32_t deviceId, std::span<const std::uint8_t> payload) {
    const auto address = ParseIpv4(destination);
    if (!address || payload.size() > kDiscoveryMaxPayload)
        return false;
    std::array<std::uint8_t, kDiscoveryFrameSize> frame;
    // The search drops the caller's deviceId, and neither the search nor the read sends `payload`;
    // only the default case, which the write takes, carries it.
    switch (command) {
    case kCmdDiscoverySearch:
        frame = BuildDiscoveryFrame(command, 0, 1, 0);
        break;
    case kCmdDiscoveryReadConfig:
        frame = BuildDiscoveryFrame(command, deviceId, 0, kDiscoveryItemNetworkConfig);
        break;
    default:
        frame = BuildDiscoveryFrame(command, deviceId, 0, 0, payload);
        break;
    }
    // A zero timeout asks for the state right now, so a full send buffer gives false at once
    // instead of using up the caller's window, which is already running.
    if (!socket.Clock().WaitReady(socket.Fd(), POLLOUT, std::chrono::milliseconds(0)))
        return false;
    return SendDatagram(socket, socket.Destination(*address), frame) ==
           static_cast<ssize_t>(frame.size());
}

bool ReceiveDiscovery(UdpSocket& socket, int waitMs, IPPacket& packet, Ipv4Endpoint& sender) {
    if (!socket.Clock().WaitReady(socket.Fd(), POLLIN, std::chrono::milliseconds(waitMs)))
        return false;
    std::array<std::uint8_t, kDiscoveryFrameSize> datagram;
    Ipv4Endpoint from;
    const ssize_t n = ReceiveDatagram(socket, datagram, from);
    // The sign test has to come first: -1 cast to size_t would make a span reaching far past the
    // array.
    if (n < 0 ||
        !ParseDiscoveryFrame(std::span(datagram.data(), static_cast<std::size_t>(n)), packet))
        return false;
    sender = from;
    return true;
}

int SearchSubnet(UdpSocket& socket, IPPacket& packet, Ipv4Endpoint& sender,
                 SearchResults& results) {
    const Clock& clock = socket.Clock();
    results.count = 0;
    const auto start = clock.Now();
    static_cast<void>(SendDiscovery(socket, kBroadcastText, kCmdDiscoverySearch, 0));
    // Elapsed time is rounded down: at 4.999 s the count is 4 and one more poll runs, at 5.000 s
    // the loop ends. Frames passed over do not extend the window.
    while (WholeSecondsSince(clock, start) < kSearchSeconds) {
        if (!ReceiveDiscovery(socket, kSearchPollMs, packet, sender))
            continue;
        // A reply too short to hold the record would leave its fields to stale bytes.
        if (packet.header.command != kCmdDiscoverySearch || packet.header.length < kSearchReplySize)
            continue;
        // The furthest field read below is the server address at bytes 28 to 31, which the 32-byte
        // length test covers.
        const std::uint8_t* p = packet.payload.data();
        const std::uint16_t type = LoadLe16(p + kSearchReplyDeviceType);
        // Once 512 entries are stored, further replies are still received but dropped, which keeps
        // the index below in range.
        if (type < 1 || type > 17 || results.count >= kMaxSearchResults)
            continue;
        SearchEntry& e = results.entries[results.count++];
        e.deviceId = LoadLe32(p + kSearchReplyDeviceId);
        e.deviceType = type;
        e.address = sender.address;
        e.port = LoadLe16(p + kSearchReplyPort);
        e.dhcp = p[kSearchReplyDhcp];
        e.useServer = p[kSearchReplyServerMode];
        e.serverAddress = Ipv4FromWireValue(LoadLe32(p + kSearchReplyServer));
    }
    return kLinkOk;
}

int ReadNetConfigDiscovery(UdpSocket& socket, std::uint32_t deviceId, NetworkRecord108& record) {
    const Clock& clock = socket.Clock();
    const auto start = clock.Now();
    // Draining must come before the send, since afterwards it could throw away the answer itself.
    // The time it takes counts against the window.
    DiscardPending(socket);
    static_cast<void>(SendDiscovery(socket, kBroadcastText, kCmdDiscoveryReadConfig, deviceId));
    IPPacket packet;
    Ipv4Endpoint sender;
    while (WholeSecondsSince(clock, start) < kReadConfigSeconds) {
        if (!ReceiveDiscovery(socket, kConfigPollMs, packet, sender))
            continue;
        // The record must have arrived whole; a shorter payload is not a reply. A reply from
        // another terminal belongs to another exchange on the segment.
        if (packet.header.command != kCmdDiscoveryReadConfig ||
            packet.header.deviceId != deviceId || packet.header.length < kNetworkReplyMinimum)
            continue;
        // `record` is assigned only here, so it keeps its old contents when no reply matches.
        record = NetworkRecord108::Decode(std::span(packet.payload)
                                              .subspan(kNetworkEnvelopeSize)
                                              .first<NetworkRecord108::kSize>());
        return kLinkOk;
    }
    return kDiscoveryNoReply;
}

int WriteNetConfigDiscovery(UdpSocket& socket, std::uint32_t deviceId,
                            const NetworkRecord108& record) {
    const Clock& clock = socket.Clock();
    // Zeroed because the envelope and the record fill only the front, yet the whole array is sent.
    std::array<std::uint8_t, kDiscoveryMaxPayload> payload{};
    for (std::size_t i = 0; i < kNetworkEnvelope.size(); ++i)
        StoreLe32(payload.data() + 4 * i, kNetworkEnvelope[i]);
    record.Encode(
        std::span(payload).subspan(kNetworkEnvelopeSize).first<NetworkRecord108::kSize>());
    const auto start = clock.Now();
    DiscardPending(socket);
    static_cast<void>(
        SendDiscovery(socket, kBroadcastText, kCmdDiscoveryWriteConfig, deviceId, payload));
    IPPacket packet;
    Ipv4Endpoint sender;
    while (WholeSecondsSince(clock, start) < kWriteConfigSeconds) {
        if (!ReceiveDiscovery(socket, kConfigPollMs, packet, sender) ||
            packet.header.command != kCmdDiscoveryWriteConfig || packet.header.deviceId != deviceId)
            continue;
        // A socket on the wildcard address hears its own broadcast: the request is no reply.
        const bool ownRequest = packet.header.length == payload.size() &&
                                std::equal(payload.begin(), payload.end(), packet.payload.begin());
        if (!ownRequest)
            return kLinkOk;
    }
    return kDiscoveryNoReply;
}

} // namespace orvane

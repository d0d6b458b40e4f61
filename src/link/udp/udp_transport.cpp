#include "link/udp/udp_transport.h"

#include <algorithm>
#include <poll.h>

#include "core/bytes.h"
#include "core/ipv4_text.h"
#include "link/udp/sealed_datagram.h"
#include "link/udp/udp_io.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;

// The sealed exchange's windows: "more than 2 whole seconds".
constexpr long long kWindowSeconds = 2;
constexpr milliseconds kCollectWait{2000};
constexpr milliseconds kChunkPause{1};
constexpr milliseconds kBlockFailurePause{5000};
constexpr std::size_t kAckMinimum = kFrameHeaderSize + kFrameTrailerSize;

bool WindowOver(const Clock& clock, Clock::TimePoint start) {
    return WholeSecondsSince(clock, start) > kWindowSeconds;
}

// A broadcast receive gives each chunk a window of its own, so a terminal sending its chunks
// just inside each window could hold it for as long as it likes. The whole message also ends
// four full windows per chunk that a reply filling the destination needs (at least one) after
// it began.
constexpr long long kMessageWindows = 4;
long long MessageDeadlineSeconds(std::size_t destinationSize) {
    const std::size_t chunks =
        std::max<std::size_t>(1, (destinationSize + kSealedChunkPayload - 1) / kSealedChunkPayload);
    return static_cast<long long>(chunks) * kMessageWindows * (kWindowSeconds + 1);
}

// Gathers datagrams into `buffer` until it is full or more than 2 whole seconds have passed.
// Successive datagrams are concatenated; a terminal sends each sealed datagram whole, so one
// normally fills the buffer. A datagram from another address than `expectedSender` (network
// order; 0 takes any sender) is dropped whole before it is joined, and the gathering goes on.
// A receive error or an empty datagram ends the gathering. Returns the number of bytes
// gathered (0 when nothing came); `sender` is the last joined datagram's source.
std::size_t CollectDatagram(const UdpSocket& socket, std::span<std::uint8_t> buffer,
                            std::uint32_t expectedSender, Ipv4Endpoint& sender) {
    const Clock& clock = socket.Clock();
    const auto start = clock.Now();
    std::size_t gathered = 0;
    for (;;) {
        const milliseconds wait =
            std::min(kCollectWait, TimeUntilWholeSeconds(clock, start, kWindowSeconds + 1));
        if (clock.WaitReady(socket.Fd(), POLLIN, wait)) {
            Ipv4Endpoint from;
            const auto space = buffer.subspan(gathered);
            const ssize_t n = ReceiveDatagram(socket, space, from);
            if (n >= 0 && expectedSender != 0 && from.address != expectedSender) {
                std::fill_n(space.begin(), n, std::uint8_t{0});
            } else {
                if (n <= 0)
                    break;
                gathered += static_cast<std::size_t>(n);
                sender = from;
            }
        }
        if (WindowOver(clock, start) || gathered == buffer.size())
            break;
    }
    return gathered;
}

// Seals one chunk and sends it as a whole 982-byte datagram. Returns 0, kErrUdpSend or
// kErrUdpSendShort.
int SendChunk(const UdpSocket& socket, std::uint32_t destination, const FrameHeader& fields,
              std::span<const std::uint8_t> payload) {
    SealedDatagram datagram;
    BuildSealedDatagram(fields, payload, datagram);
    const ssize_t sent = SendDatagram(socket, socket.Destination(destination), datagram);
    if (sent < 0)
        return kErrUdpSend;
    if (static_cast<std::size_t>(sent) != datagram.size())
        return kErrUdpSendShort;
    return kLinkOk;
}

// Waits for the acknowledgement of a chunk: same command and deviceId, the expected sequence,
// from `expectedSender` unless that is 0. Others are ignored within the window; datagrams from
// another address never reach the check.
int WaitForAck(const UdpSocket& socket, std::uint32_t deviceId, std::uint16_t command,
               std::uint16_t expectedSequence, std::uint32_t expectedSender) {
    const Clock& clock = socket.Clock();
    const auto start = clock.Now();
    SealedDatagram buffer;
    for (;;) {
        buffer.fill(0);
        Ipv4Endpoint from;
        const std::size_t n = CollectDatagram(socket, buffer, expectedSender, from);
        if (n == 0) {
            if (WindowOver(clock, start))
                return kErrUdpNoReply;
            continue;
        }
        if (n < kAckMinimum)
            return kErrUdpNoReply;
        FrameHeader h;
        if (!OpenSealedHeader(std::span(buffer.data(), n), h))
            return kErrBadFrame;
        if (h.command != command || h.deviceId != deviceId || h.sequence != expectedSequence) {
            if (WindowOver(clock, start))
                return kErrUdpNoReply;
            continue;
        }
        const auto trailer =
            FrameTrailer::Decode(std::span(buffer).subspan(kFrameHeaderSize).first<8>());
        if (!trailer.HasEndCode())
            return kErrBadFrame;
        if (trailer.checksum != ByteSum(std::span(buffer).first(kFrameHeaderSize)))
            return kErrChecksum;
        if (h.param != 1)
            return kErrBadFrame;
        return kLinkOk;
    }
}

int ReceiveSealed(UdpSocket& socket, std::uint32_t expectedDeviceId, SequenceCounter& sequence,
                  std::uint16_t command, std::span<std::uint8_t> destination, SealedReply& reply,
                  std::uint32_t expectedSender, bool broadcast) {
    const Clock& clock = socket.Clock();
    auto start = clock.Now();
    const auto messageStart = start;
    const long long messageDeadline = MessageDeadlineSeconds(destination.size());
    reply = SealedReply{};
    bool countKnown = false;
    std::uint32_t expectedChunks = 0;
    std::uint32_t received = 0;
    std::size_t total = 0;
    // A plain receive that saw only stale sequences in its window reports the sequence.
    bool staleSeen = false;
    const auto windowFailure = [&] {
        return staleSeen && !broadcast ? kErrBadFrame : kErrUdpNoReply;
    };
    SealedDatagram buffer;
    std::array<std::uint8_t, kSealedChunkPayload> plain;
    while (!countKnown || received < expectedChunks) {
        if (WholeSecondsSince(clock, messageStart) >= messageDeadline)
            return kErrUdpNoReply;
        buffer.fill(0);
        Ipv4Endpoint from;
        const std::size_t n = CollectDatagram(socket, buffer, expectedSender, from);
        if (n == 0) {
            if (WindowOver(clock, start))
                return windowFailure();
            continue;
        }
        if (n < buffer.size())
            return kErrUdpNoReply;
        FrameHeader h;
        if (!OpenSealedHeader(buffer, h))
            return kErrBadFrame;
        const bool wrongDevice = broadcast
                                     ? h.deviceId != expectedDeviceId
                                     : expectedDeviceId != 0 && h.deviceId != expectedDeviceId;
        if (wrongDevice || h.param != 0 || h.command != command) {
            if (WindowOver(clock, start))
                return windowFailure();
            continue;
        }
        if (h.sequence != sequence.Current()) {
            staleSeen = true;
            if (WindowOver(clock, start))
                return windowFailure();
            continue;
        }
        if (const int r = OpenSealedPayload(buffer, h, plain); r != kLinkOk)
            return r;
        if (h.chunkLength > destination.size() - total)
            return kErrBadFrame; // the reply does not fit the caller's buffer
        if (!countKnown) {
            countKnown = true;
            expectedChunks = h.chunkCount;
            reply.deviceId = h.deviceId;
            reply.value = h.value;
            reply.extra = h.extra;
        }
        std::copy_n(plain.begin(), h.chunkLength, destination.begin() + total);
        total += h.chunkLength;
        ++received;
        reply.sender = from;
        sequence.Advance();
        if (h.chunkLength != 0) {
            FrameHeader ack;
            ack.deviceId = reply.deviceId;
            ack.sequence = sequence.Take();
            ack.command = command;
            ack.param = 1;
            // A lost acknowledgement shows as the terminal's silence within the window.
            static_cast<void>(
                SendChunk(socket, broadcast ? kLimitedBroadcast : from.address, ack, {}));
            if (broadcast)
                start = clock.Now();
        }
    }
    reply.length = total;
    return kLinkOk;
}

bool IsBroadcastTerminal(std::uint32_t terminal) {
    return ParseIpv4(kBroadcastTerminalAddress) == terminal;
}

} // namespace

int SendSealedUdp(UdpSocket& socket, std::uint32_t destination, std::uint32_t deviceId,
                  std::uint16_t command, std::uint16_t param, std::uint32_t value,
                  std::span<const std::uint8_t> data, SequenceCounter& sequence) {
    std::size_t chunks = data.size() / kSealedChunkPayload;
    if (data.size() % kSealedChunkPayload != 0 || chunks == 0)
        ++chunks;
    if (chunks > 0xFFFF)
        return kErrNoBuffer; // more than the chunk count field can number
    const std::uint32_t ackSender = destination == kLimitedBroadcast ? 0 : destination;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t offset = i * kSealedChunkPayload;
        const std::size_t length = std::min(kSealedChunkPayload, data.size() - offset);
        FrameHeader fields;
        fields.deviceId = deviceId;
        fields.sequence = sequence.Take();
        fields.chunkIndex = static_cast<std::uint16_t>(i);
        fields.chunkCount = static_cast<std::uint16_t>(chunks);
        fields.command = command;
        fields.param = param;
        fields.value = value;
        if (const int r = SendChunk(socket, destination, fields, data.subspan(offset, length));
            r != kLinkOk)
            return r;
        if (length != 0) {
            const int r = WaitForAck(socket, deviceId, command, sequence.Current(), ackSender);
            sequence.Advance();
            if (r != kLinkOk)
                return kErrUdpNoAck;
        }
        socket.Clock().Pause(kChunkPause);
    }
    return kLinkOk;
}

int ReceiveSealedUdp(UdpSocket& socket, std::uint32_t expectedDeviceId, SequenceCounter& sequence,
                     std::uint16_t command, std::span<std::uint8_t> destination, SealedReply& reply,
                     std::uint32_t expectedSender) {
    return ReceiveSealed(socket, expectedDeviceId, sequence, command, destination, reply,
                         expectedSender, false);
}

int ReceiveSealedUdpBroadcast(UdpSocket& socket, std::uint32_t expectedDeviceId,
                              SequenceCounter& sequence, std::uint16_t command,
                              std::span<std::uint8_t> destination, SealedReply& reply) {
    return ReceiveSealed(socket, expectedDeviceId, sequence, command, destination, reply, 0, true);
}

namespace {

// The reply of a block exchange, by the variant the terminal's address selects. A terminal
// reached by its own address must answer from it.
int ReceiveBlockReply(UdpSocket& socket, std::uint32_t terminal, std::uint32_t deviceId,
                      SequenceCounter& sequence, std::uint16_t command,
                      std::span<std::uint8_t> destination, SealedReply& reply) {
    if (IsBroadcastTerminal(terminal))
        return ReceiveSealedUdpBroadcast(socket, deviceId, sequence, command, destination, reply);
    return ReceiveSealedUdp(socket, deviceId, sequence, command, destination, reply, terminal);
}

std::uint32_t BlockDestination(std::uint32_t terminal) {
    return IsBroadcastTerminal(terminal) ? kLimitedBroadcast : terminal;
}

} // namespace

int ReadBlockUdp(UdpSocket& socket, std::uint32_t terminal, std::uint32_t deviceId,
                 std::uint16_t blockId, std::span<std::uint8_t> destination,
                 std::size_t& lengthRead) {
    lengthRead = 0;
    SequenceCounter sequence;
    const int sent = SendSealedUdp(socket, BlockDestination(terminal), deviceId, kCmdReadBlockUdp,
                                   blockId, 0, {}, sequence);
    if (sent != kLinkOk) {
        socket.Clock().Pause(kBlockFailurePause);
        return sent;
    }
    SealedReply reply;
    const int r = ReceiveBlockReply(socket, terminal, deviceId, sequence, kCmdReadBlockUdp,
                                    destination, reply);
    if (r == kLinkOk)
        lengthRead = reply.length;
    return r;
}

int WriteBlockUdp(UdpSocket& socket, std::uint32_t terminal, std::uint32_t deviceId,
                  std::uint16_t blockId, std::span<const std::uint8_t> data) {
    SequenceCounter sequence;
    const std::uint32_t destination = BlockDestination(terminal);
    const auto length = static_cast<std::uint32_t>(data.size());
    // The replies carry no payload; one that does is read into scrap room and discarded.
    std::array<std::uint8_t, kSealedChunkPayload> scrap;
    SealedReply reply;
    int r = SendSealedUdp(socket, destination, deviceId, kCmdWriteBlockUdp, blockId, length, {},
                          sequence);
    if (r == kLinkOk)
        r = ReceiveBlockReply(socket, terminal, deviceId, sequence, kCmdWriteBlockUdp, scrap,
                              reply);
    if (r == kLinkOk)
        r = SendSealedUdp(socket, destination, deviceId, kCmdWriteBlockUdp, blockId, length, data,
                          sequence);
    if (r == kLinkOk)
        r = ReceiveBlockReply(socket, terminal, deviceId, sequence, kCmdWriteBlockUdp, scrap,
                              reply);
    if (r != kLinkOk)
        socket.Clock().Pause(kBlockFailurePause);
    return r;
}

} // namespace orvane

/*
 * Builds and takes apart the sealed frames of the command connection, on top of the link's
 * exact-count send and receive. A request leaves as header, optional payload and trailer; a reply
 * comes back as one short frame found by its start code, or as chunks gathered in the caller's
 * buffer. Both directions use the same TCP key, and an ExchangeDeadline caps the waits. A reply
 * has to be read before the next send, since sending drops waiting input.
 */
#include "link/tcp/tcp_frames.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "core/result_codes.h"
#include "link/frame/cipher.h"
#include "link/frame/frame.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using HeaderBytes = std::array<std::uint8_t, kFrameHeaderSize>;
using TrailerBytes = std::array<std::uint8_t, kFrameTrailerSize>;

// Sends all of `bytes`: 0, kErrTcpSend when the send failed, or kErrTcpSendShort when it came
// short.
int SendAll(TcpLink& link, std::span<const std::uint8_t> bytes, int waitMs) {
    // A negative result covers a wait that passed without progress as well as a socket error, so a
    // send that times out ends as kErrTcpSend.
    const int n = TcpSendExact(link, bytes, waitMs);
    if (n < 0)
        return kErrTcpSend;
    if (static_cast<std::size_t>(n) < bytes.size())
        return kErrTcpSendShort;
    return kLinkOk;
}

// Receives all of `bytes`: kErrTcpReceive when the receive failed, kErrTcpTimeout when it timed out
// or came short.
int ReceiveAll(TcpLink& link, std::span<std::uint8_t> bytes, int waitMs) {
    const int n = TcpReceiveExact(link, bytes, waitMs);
    if (n < 0)
        return kErrTcpReceive;
    if (static_cast<std::size_t>(n) < bytes.size())
        return kErrTcpTimeout;
    return kLinkOk;
}

FrameHeader RequestFields(const TcpLink& link, std::uint16_t command, std::uint16_t param,
                          std::uint32_t value) {
    FrameHeader f;
    f.deviceId = link.deviceId;
    f.sequence = 0;
    f.command = command;
    f.param = param;
    f.value = value;
    return f;
}

// Reads bytes one at a time until they form the start code. A byte that breaks a partial
// match is dropped together with it, and matching starts again with the next byte.
int HuntStartCode(TcpLink& link) {
    std::size_t matched = 0;
    std::size_t read = 0;
    while (matched < kStartCode.size()) {
        // Up to 65536 stray bytes may come before the code; its own length is added so that a code
        // right after them is still found.
        if (read >= kStartCodeHuntLimit + kStartCode.size())
            return kErrBadFrame;
        std::uint8_t byte = 0;
        const int result =
            ReceiveAll(link, {&byte, 1}, read == 0 ? kStartCodeFirstWaitMs : kStartCodeNextWaitMs);
        if (result != kLinkOk)
            return result;
        ++read;
        matched = byte == kStartCode[matched] ? matched + 1 : 0;
    }
    return kLinkOk;
}

} // namespace

int SendCommand(TcpLink& link, std::uint16_t command, std::uint16_t param, std::uint32_t value) {
    const ExchangeDeadline deadline(link, milliseconds(kRequestSendDeadlineMs));
    std::array<std::uint8_t, kFrameHeaderSize + kFrameTrailerSize> frame{};
    SealFrame(RequestFields(link, command, param, value), {}, EnsureLinkKeys().tcp, frame);
    return SendAll(link, frame, kFrameWaitMs);
}

int SendCommandWithData(TcpLink& link, std::uint16_t command, std::uint16_t param,
                        std::uint32_t value, std::span<const std::uint8_t> data) {
    // Rounds up: 5000 bytes make 3 chunks of 2048, 2048 and 904. Empty data still makes 1 chunk,
    // with length 0.
    const std::size_t chunks =
        std::max<std::size_t>(1, (data.size() + kRequestChunkMax - 1) / kRequestChunkMax);
    // Chunk index and count are 16-bit header fields, so one request holds at most 134215680
    // bytes. More is thrown before anything is sent, not returned as a result code.
    if (chunks > 0xFFFF)
        throw std::length_error("SendCommandWithData: more data than 65535 chunks carry");
    const LinkKey& key = EnsureLinkKeys().tcp;
    std::array<std::uint8_t, kRequestChunkMax> sealed;
    for (std::size_t i = 0; i < chunks; ++i) {
        const auto chunk = data.subspan(
            i * kRequestChunkMax, std::min(kRequestChunkMax, data.size() - i * kRequestChunkMax));
        FrameHeader fields = RequestFields(link, command, param, value);
        fields.chunkIndex = static_cast<std::uint16_t>(i);
        fields.chunkCount = static_cast<std::uint16_t>(chunks);
        fields.chunkLength = static_cast<std::uint32_t>(chunk.size());
        HeaderBytes header;
        TrailerBytes trailer;
        SealHeader(header, fields, chunk, key).Encode(trailer);
        const std::size_t padded = EncryptPayload(key, chunk, sealed);
        // Made anew for each chunk, so the total time allowed grows with the data: 2048 padded
        // bytes give 4 × (3000 + 5062 + 3000) = 44248 ms.
        const ExchangeDeadline deadline(link, milliseconds(RequestChunkDeadlineMs(padded)));

        if (const int r = SendAll(link, header, kFrameWaitMs); r != kLinkOk)
            return r;
        if (padded != 0) {
            if (const int r = SendAll(link, std::span(sealed).first(padded), PayloadWaitMs(padded));
                r != kLinkOk)
                return r;
        }
        if (const int r = SendAll(link, trailer, kFrameWaitMs); r != kLinkOk)
            return r;
    }
    return kLinkOk;
}

int ReceiveShortReply(TcpLink& link, std::uint16_t expectedCommand, ReplyFields& reply) {
    const ExchangeDeadline deadline(link, milliseconds(kShortReplyDeadlineMs));
    std::array<std::uint8_t, kFrameHeaderSize + kFrameTrailerSize> frame{};
    if (const int r = HuntStartCode(link); r != kLinkOk)
        return r;
    // The hunt consumed these bytes without storing them; they are put back so that the header is
    // opened and summed whole.
    std::memcpy(frame.data(), kStartCode.data(), kStartCode.size());
    if (const int r = ReceiveAll(link, std::span(frame).subspan(kStartCode.size()), kFrameWaitMs);
        r != kLinkOk)
        return r;

    const auto trailer =
        FrameTrailer::Decode(std::span(frame).subspan<kFrameHeaderSize, kFrameTrailerSize>());
    if (!trailer.HasEndCode())
        return kErrBadFrame;
    const auto header = std::span(frame).first<kFrameHeaderSize>();
    const FrameHeader fields = OpenHeader(header, EnsureLinkKeys().tcp);
    if (trailer.checksum != ByteSum(header))
        return kErrChecksum;
    if (fields.command != expectedCommand)
        return kErrBadFrame;
    // Written only after the checks above have passed, so a failed call leaves the caller's
    // `reply` as it was.
    reply = {};
    reply.status = fields.param;
    reply.value = fields.value;
    reply.extra = fields.extra;
    return kLinkOk;
}

int ReceiveReply(TcpLink& link, std::span<std::uint8_t> destination, int headerWaitMs,
                 ReplyFields& reply) {
    const LinkKey& key = EnsureLinkKeys().tcp;
    std::array<std::uint8_t, kReplyChunkMax> work;
    std::size_t total = 0;
    std::uint32_t expectedChunks = 0;
    std::uint32_t chunksReceived = 0;
    // Cleared up front and partly filled from the first header, so after a failure `reply` may
    // hold a status and value while `length` is 0.
    reply = {};
    // Sized by the destination, not by the announced chunk count: 10000 bytes count as 3 chunks,
    // and with a header wait of 3000 ms each adds 4 × (3000 + 5125 + 3000) = 44500 ms, 133500 ms
    // in all.
    const ExchangeDeadline messageDeadline(
        link, milliseconds(ReplyMessageDeadlineMs(headerWaitMs, destination.size())));
    do {
        const ExchangeDeadline chunkDeadline(link,
                                             milliseconds(ReplyChunkDeadlineMs(headerWaitMs)));
        HeaderBytes header;
        if (const int r = ReceiveAll(link, header, headerWaitMs); r != kLinkOk)
            return r;
        if (!HasStartCode(header))
            return kErrBadFrame;
        const FrameHeader fields = OpenHeader(header, key);
        // An announced count of 0 still reads one chunk, as the loop tests at its end.
        if (chunksReceived == 0) {
            expectedChunks = fields.chunkCount;
            reply.status = fields.param;
            reply.value = fields.value;
            reply.extra = fields.extra;
        }
        const std::size_t length = fields.chunkLength;
        // `total` never exceeds the destination size, so the subtraction cannot wrap. With a
        // 5000-byte destination and 4096 taken, 904 are left and a chunk of 1000 is refused before
        // its payload is read.
        if (length > kReplyChunkMax || length > destination.size() - total)
            return kErrReplyTooLong;

        const auto payload = destination.subspan(total, length);
        const bool sealed = fields.flags & kFlagEncrypted;
        if (length != 0 && (!sealed || PaddedLength(length) == length)) {
            // In clear, or whole blocks (every chunk but a short last one): received where they
            // belong and opened there.
            if (const int r = ReceiveAll(link, payload, PayloadWaitMs(length)); r != kLinkOk)
                return r;
            if (sealed)
                DecryptBlocks(key, payload, payload);
        } else if (length != 0) {
            // The padded form can be longer than the room left in the destination, so it is opened
            // in `work` and only the real `length` bytes are copied out.
            const auto padded = std::span(work).first(PaddedLength(length));
            if (const int r = ReceiveAll(link, padded, PayloadWaitMs(padded.size())); r != kLinkOk)
                return r;
            DecryptBlocks(key, padded, padded);
            std::copy_n(padded.begin(), length, payload.begin());
        }

        TrailerBytes trailerBytes;
        if (const int r = ReceiveAll(link, trailerBytes, kFrameWaitMs); r != kLinkOk)
            return r;
        const auto trailer = FrameTrailer::Decode(trailerBytes);
        if (!trailer.HasEndCode())
            return kErrBadFrame;
        // The sum is taken over the opened payload without its padding, so decryption has to come
        // first. A chunk that fails here has already been written to `destination`.
        if (trailer.checksum != FrameChecksum(header, payload))
            return kErrChecksum;

        total += length;
        ++chunksReceived;
    } while (chunksReceived < expectedChunks);
    reply.length = static_cast<std::uint32_t>(total);
    return kLinkOk;
}

} // namespace orvane

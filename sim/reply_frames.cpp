/*
 * Turns one reply of the command side into the bytes sent over TCP, with the terminal's faults
 * worked in. The payload is split into chunks, and for each one a header, padded payload and
 * trailer are laid out in the same buffer. The checksum is taken over plain bytes, so it has to be
 * computed before the header part and the payload are encrypted.
 */
#include "reply_frames.h"

#include <algorithm>

#include "link/frame/cipher.h"
#include "link/frame/frame.h"

namespace orvane::sim {
namespace {

// One more than kReplyChunk, so the header announces a chunk larger than FrameReply ever cuts.
constexpr std::uint32_t kOversizedChunk = 4097;
constexpr std::array<std::uint8_t, 4> kBadEndCode = {0x3E, 0x3E, 0x7D, 0x5D}; // ">>}]"

// Bytes before a short reply: partial start codes with one opening brace too many ("{{{<<"),
// which the client's hunt must pass over, and never a prefix of the start code at the end.
void AppendStrayBytes(std::vector<std::uint8_t>& out, std::size_t count) {
    // The pattern repeats after eight bytes and the last byte is replaced: a count of 3 gives 7B
    // 7B 41, and 0 adds nothing.
    static constexpr std::uint8_t kPattern[] = {0x7B, 0x7B, 0x7B, 0x3C, 0x3C, 0x41, 0x00, 0xA5};
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(i + 1 == count ? 0x41 : kPattern[i % sizeof kPattern]);
}

} // namespace

FramedReply FrameReply(const Reply& reply, std::uint32_t deviceId, const TcpFaults& faults) {
    const LinkKey& key = EnsureLinkKeys().tcp;
    const bool withPayload = reply.kind == Reply::Kind::Payload;
    const std::size_t total = reply.payload.size();
    // Rounds up: 4097 bytes make two chunks, of 4096 and 1. An empty payload still makes one
    // frame, since the header carries the status.
    const std::size_t chunks = std::max<std::size_t>(1, (total + kReplyChunk - 1) / kReplyChunk);

    FramedReply framed;
    auto& out = framed.bytes;
    out.reserve(faults.strayBytes + chunks * SealedFrameSize(kReplyChunk));
    if (!withPayload)
        AppendStrayBytes(out, faults.strayBytes);
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t offset = i * kReplyChunk;
        const std::span<const std::uint8_t> chunk(reply.payload.data() + offset,
                                                  std::min(kReplyChunk, total - offset));
        FrameHeader f;
        f.deviceId = deviceId;
        f.flags = kFlagEncrypted;
        f.chunkIndex = static_cast<std::uint16_t>(i);
        f.chunkCount = static_cast<std::uint16_t>(chunks);
        f.chunkLength = static_cast<std::uint32_t>(chunk.size());
        // Only the announced length changes; the payload, its padding and the frame size still
        // follow the real chunk.
        if (withPayload && i == 0 && faults.chunk4097)
            f.chunkLength = kOversizedChunk;
        f.command = reply.command;
        f.param = faults.status.value_or(reply.status);
        f.value = reply.value;
        f.extra = reply.extra;

        // The frame is sealed where it goes out: header, padded payload, trailer.
        const std::size_t at = out.size();
        const std::size_t padded = PaddedLength(chunk.size());
        // The buffer must grow before the spans are taken, because a resize may move it and leave
        // earlier spans dangling.
        out.resize(at + SealedFrameSize(chunk.size()));
        const auto frame = std::span(out).subspan(at);
        const auto header = frame.first<kFrameHeaderSize>();
        f.Encode(header);
        FrameTrailer trailer;
        trailer.checksum = FrameChecksum(header, chunk) + (faults.badChecksum ? 1 : 0);
        if (faults.badEndCode)
            trailer.endCode = kBadEndCode;
        const auto block = header.subspan<kFrameClearBytes, 16>();
        // Encrypts 16 header bytes in place; the header bytes before them stay readable.
        EncryptPayload(key, std::span<const std::uint8_t>(block.data(), block.size()), block);
        EncryptPayload(key, chunk, frame.subspan(kFrameHeaderSize, padded));

        // Keeps the header and half of the padded payload, rounded up: 2048 of 4096 bytes. The
        // trailer and any later chunks are left out, and an empty payload is not cut.
        if (withPayload && i == 0 && faults.cutPayload && padded != 0) {
            out.resize(at + kFrameHeaderSize + (padded + 1) / 2);
            framed.cut = true;
            return framed;
        }
        trailer.Encode(frame.subspan(kFrameHeaderSize + padded).first<kFrameTrailerSize>());
    }
    return framed;
}

} // namespace orvane::sim

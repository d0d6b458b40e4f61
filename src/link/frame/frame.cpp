/*
 * Turns header fields and payloads into the bytes of sealed and discovery frames, and reads
 * headers and datagrams back. Sealing has a fixed order: SealFrame sets the chunk length,
 * SealHeader writes the plain header, sums it with the payload and encrypts its second half, then
 * the payload is encrypted and the trailer placed behind it. OpenHeader undoes the header part
 * alone; decrypting the payload and comparing the trailer are left to its caller. Discovery frames
 * use neither key nor checksum, so ParseDiscoveryFrame relies on the start code and length checks.
 */
#include "link/frame/frame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/bytes.h"

namespace orvane {

// Fields are stored one by one at fixed offsets because sequence sits unaligned at 9, where a copy
// of the struct would not put it. Everything up to chunkCount lands in the clear half; chunkLength
// and the fields after it fall in the block that SealHeader encrypts.
void FrameHeader::Encode(std::span<std::uint8_t, kFrameHeaderSize> out) const {
    std::uint8_t* p = out.data();
    std::memcpy(p, kStartCode.data(), 4);
    StoreLe32(p + 4, deviceId);
    p[8] = flags;
    StoreLe16(p + 9, sequence);
    p[11] = reserved;
    StoreLe16(p + 12, chunkIndex);
    StoreLe16(p + 14, chunkCount);
    StoreLe32(p + 16, chunkLength);
    StoreLe16(p + 20, command);
    StoreLe16(p + 22, param);
    StoreLe32(p + 24, value);
    StoreLe32(p + 28, extra);
}

FrameHeader FrameHeader::Decode(std::span<const std::uint8_t, kFrameHeaderSize> in) {
    const std::uint8_t* p = in.data();
    FrameHeader h;
    h.deviceId = LoadLe32(p + 4);
    h.flags = p[8];
    h.sequence = LoadLe16(p + 9);
    h.reserved = p[11];
    h.chunkIndex = LoadLe16(p + 12);
    h.chunkCount = LoadLe16(p + 14);
    h.chunkLength = LoadLe32(p + 16);
    h.command = LoadLe16(p + 20);
    h.param = LoadLe16(p + 22);
    h.value = LoadLe32(p + 24);
    h.extra = LoadLe32(p + 28);
    return h;
}

void FrameTrailer::Encode(std::span<std::uint8_t, kFrameTrailerSize> out) const {
    StoreLe32(out.data(), checksum);
    std::memcpy(out.data() + 4, endCode.data(), 4);
}

// Keeps the end code as received, so that HasEndCode can judge it; nothing is rejected here.
FrameTrailer FrameTrailer::Decode(std::span<const std::uint8_t, kFrameTrailerSize> in) {
    FrameTrailer t;
    t.checksum = LoadLe32(in.data());
    std::memcpy(t.endCode.data(), in.data() + 4, 4);
    return t;
}

bool HasStartCode(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::equal(kStartCode.begin(), kStartCode.end(), bytes.begin());
}

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
    // Eight bytes at a time: the even and the odd bytes of each word are added into four 16-bit
    // lanes, which go into the sum before they can overflow (a word adds at most 2 x 255 to a
    // lane, so 128 words fit). The order of the bytes in a word does not matter to a sum.
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    constexpr std::uint64_t kLowHalves = 0x0000FFFF0000FFFFull;
    constexpr std::size_t kWordsPerFold = 128;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint32_t sum = 0;
    while (left >= 8) {
        const std::size_t words = std::min(left / 8, kWordsPerFold);
        std::uint64_t lanes = 0;
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t word;
            std::memcpy(&word, p + i * 8, 8);
            lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
        }
        // Adds neighbouring 16-bit lanes into two 32-bit halves, which leaves room for the carry.
        // With 128 words of 0xFF bytes each lane holds 65280, each half becomes 130560, and the
        // two together give 261120, which is 1024 x 255.
        lanes = (lanes & kLowHalves) + ((lanes >> 16) & kLowHalves);
        sum += static_cast<std::uint32_t>(lanes) + static_cast<std::uint32_t>(lanes >> 32);
        p += words * 8;
        left -= words * 8;
    }
    // At most seven bytes are left here.
    for (; left > 0; --left)
        sum += *p++;
    return sum;
}

std::uint32_t FrameChecksum(std::span<const std::uint8_t, kFrameHeaderSize> plainHeader,
                            std::span<const std::uint8_t> plainPayload) {
    // Zero fill adds nothing to a byte sum, so the result is the same over the payload or over its
    // padded form.
    return ByteSum(plainHeader) + ByteSum(plainPayload);
}

FrameTrailer SealHeader(std::span<std::uint8_t, kFrameHeaderSize> header, FrameHeader fields,
                        std::span<const std::uint8_t> payload, const LinkKey& key) {
    // These fields are set before encoding because the checksum covers them. The flag also has to
    // be set for OpenHeader to decrypt the block again. `fields` is a copy, so the caller's header
    // stays as it was.
    fields.flags = kFlagEncrypted;
    fields.reserved = 0;
    fields.extra = 0;
    std::fill(header.begin(), header.end(), 0);
    fields.Encode(header);
    FrameTrailer trailer;
    // Must come before the encryption below, which overwrites bytes 16..31 of the same buffer; the
    // sum is defined over plain bytes.
    trailer.checksum = FrameChecksum(header, payload);
    const auto block = header.subspan<kFrameClearBytes, 16>();
    EncryptPayload(key, std::span<const std::uint8_t>(block.data(), block.size()), block);
    return trailer;
}

std::size_t SealFrame(FrameHeader fields, std::span<const std::uint8_t> payload, const LinkKey& key,
                      std::span<std::uint8_t> out) {
    // For 20 payload bytes this is 32 + 32 + 8 = 72, and the trailer goes to offset 64.
    const std::size_t size = SealedFrameSize(payload.size());
    if (out.size() < size)
        throw std::length_error("SealFrame: output too small");
    fields.chunkLength = static_cast<std::uint32_t>(payload.size());
    const auto header = out.first<kFrameHeaderSize>();
    // The header is written before the payload is read, so `payload` must not overlap the first 32
    // bytes of `out`. The checksum is also complete before the payload is encrypted.
    const FrameTrailer trailer = SealHeader(header, fields, payload, key);
    const std::size_t padded =
        EncryptPayload(key, payload, out.subspan(kFrameHeaderSize, PaddedLength(payload.size())));
    trailer.Encode(out.subspan(kFrameHeaderSize + padded).first<kFrameTrailerSize>());
    return size;
}

std::vector<std::uint8_t> SealFrame(FrameHeader fields, std::span<const std::uint8_t> payload,
                                    const LinkKey& key) {
    std::vector<std::uint8_t> frame(SealedFrameSize(payload.size()));
    SealFrame(fields, payload, key, frame);
    return frame;
}

FrameHeader OpenHeader(std::span<std::uint8_t, kFrameHeaderSize> header, const LinkKey& key) {
    // The flags byte lies in the clear half, so it can be read before decryption. It stays set
    // afterwards: a second call on the same buffer would run the cipher over bytes that are
    // already plain.
    if (header[8] & kFlagEncrypted) {
        const auto block = header.subspan<kFrameClearBytes, 16>();
        DecryptBlocks(key, block, block);
    }
    return FrameHeader::Decode(header);
}

void DiscoveryHeader::Encode(std::span<std::uint8_t, kDiscoveryHeaderSize> out) const {
    std::uint8_t* p = out.data();
    std::memcpy(p, kStartCode.data(), 4);
    StoreLe32(p + 4, word4);
    StoreLe32(p + 8, deviceId);
    p[12] = flags;
    p[13] = byte13;
    StoreLe16(p + 14, word14);
    StoreLe16(p + 16, word16);
    StoreLe16(p + 18, searchMarker);
    StoreLe32(p + 20, length);
    StoreLe16(p + 24, word24);
    StoreLe16(p + 26, command);
    StoreLe32(p + 28, dword28);
    StoreLe32(p + 32, itemCode);
}

DiscoveryHeader DiscoveryHeader::Decode(std::span<const std::uint8_t, kDiscoveryHeaderSize> in) {
    const std::uint8_t* p = in.data();
    DiscoveryHeader h;
    h.word4 = LoadLe32(p + 4);
    h.deviceId = LoadLe32(p + 8);
    // The upper five bits are dropped, so 0xF9 is read as 0x01 and encoding a parsed header again
    // need not give the same bytes.
    h.flags = p[12] & 0x07;
    h.byte13 = p[13];
    h.word14 = LoadLe16(p + 14);
    h.word16 = LoadLe16(p + 16);
    h.searchMarker = LoadLe16(p + 18);
    h.length = LoadLe32(p + 20);
    h.word24 = LoadLe16(p + 24);
    h.command = LoadLe16(p + 26);
    h.dword28 = LoadLe32(p + 28);
    h.itemCode = LoadLe32(p + 32);
    return h;
}

std::array<std::uint8_t, kDiscoveryFrameSize>
BuildDiscoveryFrame(std::uint16_t command, std::uint32_t deviceId, std::uint16_t searchMarker,
                    std::uint32_t itemCode, std::span<const std::uint8_t> payload) {
    if (payload.size() > kDiscoveryMaxPayload)
        throw std::length_error("BuildDiscoveryFrame: payload over 988 bytes");
    // Zero-filled at the start, so the space behind a short payload goes out as zeros; the length
    // field tells the receiver where the payload ends.
    std::array<std::uint8_t, kDiscoveryFrameSize> frame{};
    DiscoveryHeader h;
    h.deviceId = deviceId;
    h.searchMarker = searchMarker;
    h.length = static_cast<std::uint32_t>(payload.size());
    h.command = command;
    h.itemCode = itemCode;
    h.Encode(std::span<std::uint8_t, kDiscoveryHeaderSize>(frame.data(), kDiscoveryHeaderSize));
    std::copy(payload.begin(), payload.end(), frame.begin() + kDiscoveryHeaderSize);
    return frame;
}

bool ParseDiscoveryFrame(std::span<const std::uint8_t> datagram, IPPacket& packet) {
    // The size test comes first because taking the first 36 bytes below requires that many to
    // exist.
    if (datagram.size() < kDiscoveryHeaderSize || !HasStartCode(datagram))
        return false;
    const auto header = DiscoveryHeader::Decode(datagram.first<kDiscoveryHeaderSize>());
    // Only the stated length has to be present, and extra bytes are ignored: a 1024-byte datagram
    // with length 100 needs just 136. Until both checks pass, `packet` is left untouched.
    if (header.length > kDiscoveryMaxPayload ||
        datagram.size() < kDiscoveryHeaderSize + header.length)
        return false;
    std::copy_n(datagram.begin(), 4, packet.startCode.begin());
    packet.header = header;
    // Bytes of packet.payload beyond header.length keep their earlier content, so a reader of a
    // reused packet must stop at that length.
    std::copy_n(datagram.begin() + kDiscoveryHeaderSize, header.length, packet.payload.begin());
    return true;
}

} // namespace orvane

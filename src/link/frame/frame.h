#pragma once
// The two frame kinds between the tool and a terminal, both opened by the start code "{{<<".
//
// Sealed frame: a 32-byte header whose bytes 16..31 are one AES block, the payload encrypted
// and zero-padded to whole blocks, and an 8-byte trailer (byte-sum checksum of the plain header
// and plain payload, then the end code ">>}}"). Used by the sealed UDP exchange and on TCP.
//
// Discovery frame: a 1024-byte datagram, 36-byte clear header, up to 988 payload bytes, no
// cipher, no checksum, no end code. Used by the subnet search and the configuration read/write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/frame/cipher.h"

namespace orvane {

inline constexpr std::array<std::uint8_t, 4> kStartCode = {0x7B, 0x7B, 0x3C, 0x3C}; // "{{<<"
inline constexpr std::array<std::uint8_t, 4> kEndCode = {0x3E, 0x3E, 0x7D, 0x7D};   // ">>}}"

inline constexpr std::size_t kFrameHeaderSize = 32;
inline constexpr std::size_t kFrameTrailerSize = 8;
inline constexpr std::size_t kFrameClearBytes = 16; // header bytes 0..15 always travel in clear
inline constexpr std::uint8_t kFlagEncrypted = 0x01;

// The fields of a sealed frame header, in plain form.
struct FrameHeader {
    std::uint32_t deviceId = 0;
    std::uint8_t flags = kFlagEncrypted;
    std::uint16_t sequence = 0; // offset 9: two bytes, not aligned
    std::uint8_t reserved = 0;  // offset 11
    std::uint16_t chunkIndex = 0;
    std::uint16_t chunkCount = 1;
    std::uint32_t chunkLength = 0;
    std::uint16_t command = 0;
    std::uint16_t param = 0;
    std::uint32_t value = 0;
    std::uint32_t extra = 0;

    // Writes the 32 plain header bytes, start code included.
    void Encode(std::span<std::uint8_t, kFrameHeaderSize> out) const;
    // Reads the fields from 32 plain header bytes; the start code is not checked here.
    static FrameHeader Decode(std::span<const std::uint8_t, kFrameHeaderSize> in);
};

struct FrameTrailer {
    std::uint32_t checksum = 0;
    std::array<std::uint8_t, 4> endCode = kEndCode;

    void Encode(std::span<std::uint8_t, kFrameTrailerSize> out) const;
    static FrameTrailer Decode(std::span<const std::uint8_t, kFrameTrailerSize> in);
    bool HasEndCode() const { return endCode == kEndCode; }
};

// True when the bytes begin with "{{<<".
bool HasStartCode(std::span<const std::uint8_t> bytes);

// Unsigned 32-bit sum of the bytes, wrapping.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes);

// The frame checksum: byte sum of the 32 plain header bytes plus that of the plain payload.
std::uint32_t FrameChecksum(std::span<const std::uint8_t, kFrameHeaderSize> plainHeader,
                            std::span<const std::uint8_t> plainPayload);

// Fills `header` from `fields` as a request (flags 1, extra 0, reserved byte 0), computes the
// checksum over the plain header and `payload`, encrypts bytes 16..31 in place and returns
// the trailer. `payload` is the chunk's plain payload, normally fields.chunkLength bytes.
FrameTrailer SealHeader(std::span<std::uint8_t, kFrameHeaderSize> header, FrameHeader fields,
                        std::span<const std::uint8_t> payload, const LinkKey& key);

// Size of a sealed frame carrying `payloadLength` bytes: header, padded payload, trailer.
constexpr std::size_t SealedFrameSize(std::size_t payloadLength) {
    return kFrameHeaderSize + PaddedLength(payloadLength) + kFrameTrailerSize;
}

// Seals a whole frame (header, encrypted padded payload, trailer) into `out`, which must hold
// SealedFrameSize(payload.size()) bytes; fields.chunkLength is set to payload.size().
// Returns the number of bytes written.
std::size_t SealFrame(FrameHeader fields, std::span<const std::uint8_t> payload, const LinkKey& key,
                      std::span<std::uint8_t> out);
std::vector<std::uint8_t> SealFrame(FrameHeader fields, std::span<const std::uint8_t> payload,
                                    const LinkKey& key);

// Decrypts header bytes 16..31 in place when flags bit 0 is set and returns the plain fields.
// The start code must have been checked by the caller.
FrameHeader OpenHeader(std::span<std::uint8_t, kFrameHeaderSize> header, const LinkKey& key);

// ---- Discovery frames ----

inline constexpr std::size_t kDiscoveryFrameSize = 1024;
inline constexpr std::size_t kDiscoveryHeaderSize = 36;
inline constexpr std::size_t kDiscoveryMaxPayload = 988;
inline constexpr std::size_t kIPPacketPayloadSize = 4060;

inline constexpr std::uint16_t kCmdDiscoverySearch = 0x1000;
inline constexpr std::uint16_t kCmdDiscoveryReadConfig = 0x1001;
inline constexpr std::uint16_t kCmdDiscoveryWriteConfig = 0x1002;

struct DiscoveryHeader {
    std::uint32_t word4 = 0;
    std::uint32_t deviceId = 0;
    std::uint8_t flags = 0; // bits 0..2 kept on parse
    std::uint8_t byte13 = 0;
    std::uint16_t word14 = 0;
    std::uint16_t word16 = 0;
    std::uint16_t searchMarker = 0; // offset 18
    std::uint32_t length = 0;       // offset 20
    std::uint16_t word24 = 0;
    std::uint16_t command = 0; // offset 26
    std::uint32_t dword28 = 0;
    std::uint32_t itemCode = 0; // offset 32

    void Encode(std::span<std::uint8_t, kDiscoveryHeaderSize> out) const;
    static DiscoveryHeader Decode(std::span<const std::uint8_t, kDiscoveryHeaderSize> in);
};

// A received discovery frame: its parsed header fields and its payload.
class IPPacket {
public:
    virtual ~IPPacket() = default;

    std::array<std::uint8_t, 4> startCode{};
    DiscoveryHeader header;
    std::array<std::uint8_t, kIPPacketPayloadSize> payload{};
};

// The 1024-byte datagram of a discovery request; every byte not named is zero. A payload
// longer than 988 bytes is a programming error (std::length_error).
std::array<std::uint8_t, kDiscoveryFrameSize>
BuildDiscoveryFrame(std::uint16_t command, std::uint32_t deviceId, std::uint16_t searchMarker,
                    std::uint32_t itemCode, std::span<const std::uint8_t> payload = {});

// Accepts a received datagram only if it starts with "{{<<", its length is at most 988 and it
// holds 36 + length bytes; then copies the header and the payload into `packet`.
bool ParseDiscoveryFrame(std::span<const std::uint8_t> datagram, IPPacket& packet);

} // namespace orvane

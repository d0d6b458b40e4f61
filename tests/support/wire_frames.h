#pragma once
// Sealed frames built and taken apart by the tests themselves, from the documented offsets,
// with the openssl command as the cipher: an independent reference for the frame code.

#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "link/frame/cipher.h"
#include "support/bytes.h"
#include "support/openssl_tool.h"

namespace orvane::test {

inline std::uint32_t Sum(const Bytes& b) {
    return std::accumulate(b.begin(), b.end(), 0u);
}

inline Bytes Cbc(const LinkKey& key, const Bytes& blocks, bool decrypt) {
    return OpensslAesCbc(Hex(key.key), Hex(key.iv), blocks, decrypt);
}

// A frame as a terminal would send it. With flags bit 0 set the header block and the padded
// payload are encrypted; else both travel in clear and the payload unpadded.
struct WireFrame {
    std::uint32_t deviceId = 0;
    std::uint8_t flags = 1;
    std::uint16_t chunkIndex = 0;
    std::uint16_t chunkCount = 1;
    std::optional<std::uint32_t> chunkLength; // default: the payload's length
    std::uint16_t command = 0;
    std::uint16_t param = 0; // the status in a reply
    std::uint32_t value = 0;
    std::uint32_t extra = 0;
    Bytes payload;
    std::optional<std::uint32_t> checksum; // default: the correct one
    std::array<std::uint8_t, 4> endCode = {0x3E, 0x3E, 0x7D, 0x7D};

    Bytes Build(const LinkKey& key) const {
        Bytes h(32, 0);
        h[0] = h[1] = 0x7B;
        h[2] = h[3] = 0x3C;
        Put32(h, 4, deviceId);
        h[8] = flags;
        Put16(h, 12, chunkIndex);
        Put16(h, 14, chunkCount);
        Put32(h, 16, chunkLength.value_or(static_cast<std::uint32_t>(payload.size())));
        Put16(h, 20, command);
        Put16(h, 22, param);
        Put32(h, 24, value);
        Put32(h, 28, extra);
        const std::uint32_t sum = checksum.value_or(Sum(h) + Sum(payload));
        Bytes out = h;
        Bytes body = payload;
        if (flags & 1) {
            const Bytes block = Cbc(key, Bytes(h.begin() + 16, h.end()), false);
            std::copy(block.begin(), block.end(), out.begin() + 16);
            body.resize((payload.size() + 15) / 16 * 16, 0);
            if (!body.empty())
                body = Cbc(key, body, false);
        }
        out.insert(out.end(), body.begin(), body.end());
        Bytes trailer(8, 0);
        Put32(trailer, 0, sum);
        std::copy(endCode.begin(), endCode.end(), trailer.begin() + 4);
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }
};

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One request frame read back from the bytes a client sent, starting at `at`.
struct DecodedRequest {
    Bytes plainHeader;
    std::uint32_t deviceId = 0;
    std::uint8_t flags = 0;
    std::uint16_t sequence = 0;
    std::uint16_t chunkIndex = 0;
    std::uint16_t chunkCount = 0;
    std::uint32_t chunkLength = 0;
    std::uint16_t command = 0;
    std::uint16_t param = 0;
    std::uint32_t value = 0;
    std::uint32_t extra = 0;
    Bytes payload; // plain, chunkLength bytes
    std::size_t paddedLength = 0;
    std::uint32_t checksum = 0;
    bool startCodeOk = false;
    bool endCodeOk = false;
    std::size_t frameSize = 0;

    bool ChecksumOk() const { return checksum == Sum(plainHeader) + Sum(payload); }
};

inline DecodedRequest DecodeRequest(const Bytes& wire, std::size_t at, const LinkKey& key) {
    DecodedRequest r;
    Bytes h(wire.begin() + at, wire.begin() + at + 32);
    r.startCodeOk = h[0] == 0x7B && h[1] == 0x7B && h[2] == 0x3C && h[3] == 0x3C;
    r.flags = h[8];
    const Bytes block = Cbc(key, Bytes(h.begin() + 16, h.end()), true);
    std::copy(block.begin(), block.end(), h.begin() + 16);
    r.plainHeader = h;
    r.deviceId = Get32(h, 4);
    r.sequence = Get16(h, 9);
    r.chunkIndex = Get16(h, 12);
    r.chunkCount = Get16(h, 14);
    r.chunkLength = Get32(h, 16);
    r.command = Get16(h, 20);
    r.param = Get16(h, 22);
    r.value = Get32(h, 24);
    r.extra = Get32(h, 28);
    r.paddedLength = (r.chunkLength + 15) / 16 * 16;
    const std::size_t body = at + 32;
    if (r.paddedLength > 0) {
        r.payload =
            Cbc(key, Bytes(wire.begin() + body, wire.begin() + body + r.paddedLength), true);
        r.payload.resize(r.chunkLength);
    }
    const std::size_t trailer = body + r.paddedLength;
    r.checksum = Get32(wire, trailer);
    r.endCodeOk = wire[trailer + 4] == 0x3E && wire[trailer + 5] == 0x3E &&
                  wire[trailer + 6] == 0x7D && wire[trailer + 7] == 0x7D;
    r.frameSize = 32 + r.paddedLength + 8;
    return r;
}

} // namespace orvane::test

#pragma once
// What a terminal sends on the command connection, built from the documented frame layout by
// WireFrame, and the requests a client sent, read back frame by frame.

#include <algorithm>
#include <vector>

#include "link/frame/cipher.h"
#include "support/wire_frames.h"

namespace orvane::test {

inline constexpr std::size_t kRequestSize = 40; // a request without payload

// A short reply; sent in clear unless `sealed`.
inline Bytes Short(std::uint16_t command, std::uint16_t status, std::uint32_t value,
                   std::uint32_t extra = 0, bool sealed = false) {
    WireFrame f;
    f.flags = sealed ? 1 : 0;
    f.command = command;
    f.param = status;
    f.value = value;
    f.extra = extra;
    return f.Build(EnsureLinkKeys().tcp);
}

// A reply with payload, in clear, in chunks of at most `chunk` bytes.
inline Bytes Reply(std::uint16_t command, std::uint16_t status, std::uint32_t value,
                   const Bytes& payload, std::size_t chunk = 4096) {
    const std::size_t chunks = std::max<std::size_t>(1, (payload.size() + chunk - 1) / chunk);
    Bytes out;
    for (std::size_t i = 0; i < chunks; ++i) {
        WireFrame f;
        f.flags = 0;
        f.chunkIndex = static_cast<std::uint16_t>(i);
        f.chunkCount = static_cast<std::uint16_t>(chunks);
        f.command = command;
        f.param = status;
        f.value = value;
        const std::size_t from = i * chunk;
        f.payload.assign(payload.begin() + from,
                         payload.begin() + std::min(payload.size(), from + chunk));
        out = Join({out, f.Build(EnsureLinkKeys().tcp)});
    }
    return out;
}

// Every whole request frame in the bytes a client sent.
inline std::vector<DecodedRequest> DecodeRequests(const Bytes& wire) {
    std::vector<DecodedRequest> requests;
    for (std::size_t at = 0; at + kRequestSize <= wire.size();) {
        requests.push_back(DecodeRequest(wire, at, EnsureLinkKeys().tcp));
        at += requests.back().frameSize;
    }
    return requests;
}

// The requests as messages: the chunks of a request with payload (2048 bytes each) joined
// into one, which keeps the header fields of its first chunk.
inline std::vector<DecodedRequest> DecodeRequestMessages(const Bytes& wire) {
    std::vector<DecodedRequest> messages;
    for (DecodedRequest& r : DecodeRequests(wire)) {
        if (r.chunkIndex > 0 && !messages.empty()) {
            Bytes& joined = messages.back().payload;
            joined.insert(joined.end(), r.payload.begin(), r.payload.end());
        } else {
            messages.push_back(std::move(r));
        }
    }
    return messages;
}

// The bytes on the wire of a request carrying `payload` bytes, in chunks of 2048.
inline std::size_t RequestSize(std::size_t payload) {
    std::size_t size = 0;
    do {
        const std::size_t chunk = std::min<std::size_t>(payload, 2048);
        size += kRequestSize + (chunk + 15) / 16 * 16;
        payload -= chunk;
    } while (payload > 0);
    return size;
}

} // namespace orvane::test

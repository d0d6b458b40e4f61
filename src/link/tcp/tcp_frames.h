#pragma once
// The frame-level operations of the TCP command connection, on which every command is built.
// Requests are sealed under the TCP key with the link's device ID; each request is answered by
// one reply message: a short reply (no payload) or a reply with payload in one or more chunks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/tcp/tcp_link.h"

namespace orvane {

inline constexpr std::size_t kRequestChunkMax = 2048; // payload bytes per request chunk
inline constexpr std::size_t kReplyChunkMax = 4096;   // payload bytes per reply chunk
// The most one reply message can carry: 65535 chunks of 4096 bytes.
inline constexpr std::uint64_t kReplyMessageMax = 65535ull * kReplyChunkMax;

inline constexpr int kFrameWaitMs = 3000;          // headers, trailers, request sends
inline constexpr int kStartCodeFirstWaitMs = 3000; // first byte of a short reply
inline constexpr int kStartCodeNextWaitMs = 100;   // each later byte of the start-code hunt
// Bytes a short reply may be preceded by before the hunt for its start code gives up.
inline constexpr std::size_t kStartCodeHuntLimit = 65536;

// Wait for a payload of `paddedLength` bytes: 5000 ms plus 8000 ms per 262144 bytes.
constexpr int PayloadWaitMs(std::uint64_t paddedLength) {
    return static_cast<int>(5000 + paddedLength * 8000 / 262144);
}

// Overall deadlines. Each wait above restarts with every byte, so a peer that drips its bytes
// just inside them could hold one exchange for hours; every exchange therefore also ends
// kDeadlineMultiple times the sum of its waits after it began, with its own time-out result.
inline constexpr std::int64_t kDeadlineMultiple = 4;
// A short reply: the first byte, the three later start-code bytes and the rest (25.2 s).
inline constexpr std::int64_t kShortReplyDeadlineMs =
    kDeadlineMultiple * (kStartCodeFirstWaitMs + 3 * kStartCodeNextWaitMs + kFrameWaitMs);
// One request send without payload (12 s).
inline constexpr std::int64_t kRequestSendDeadlineMs = kDeadlineMultiple * kFrameWaitMs;

// One chunk of a reply: its header, a full payload and its trailer.
constexpr std::int64_t ReplyChunkDeadlineMs(int headerWaitMs) {
    return kDeadlineMultiple *
           (headerWaitMs + PayloadWaitMs(kReplyChunkMax) + std::int64_t{kFrameWaitMs});
}
// A whole reply message: the chunks a reply filling `destinationSize` bytes needs (at least
// one), each with its header, payload and trailer.
constexpr std::int64_t ReplyMessageDeadlineMs(int headerWaitMs, std::uint64_t destinationSize) {
    const std::uint64_t chunks =
        destinationSize == 0 ? 1 : (destinationSize + kReplyChunkMax - 1) / kReplyChunkMax;
    return static_cast<std::int64_t>(chunks) * ReplyChunkDeadlineMs(headerWaitMs);
}
// One chunk of a request with payload: header, `paddedLength` payload bytes and trailer.
constexpr std::int64_t RequestChunkDeadlineMs(std::uint64_t paddedLength) {
    return kDeadlineMultiple *
           (std::int64_t{kFrameWaitMs} + PayloadWaitMs(paddedLength) + kFrameWaitMs);
}

// What a reply's header reports: `param` as the status, the two result values, and (for a
// reply with payload) the total payload length received.
struct ReplyFields {
    std::uint16_t status = 0;
    std::uint32_t value = 0;
    std::uint32_t extra = 0;
    std::uint32_t length = 0;
};

// A request without payload: 40 bytes. Returns 0, kErrTcpSend (send failed) or kErrTcpSendShort
// (sent short).
[[nodiscard]] int SendCommand(TcpLink& link, std::uint16_t command, std::uint16_t param,
                              std::uint32_t value);

// A request with payload, cut into chunks of at most 2048 bytes, each sent as header, padded
// encrypted payload and trailer with the same command, param and value. Returns 0, kErrTcpSend or
// kErrTcpSendShort.
[[nodiscard]] int SendCommandWithData(TcpLink& link, std::uint16_t command, std::uint16_t param,
                                      std::uint32_t value, std::span<const std::uint8_t> data);

// A reply without payload for `expectedCommand`, found by hunting for its start code.
// Returns 0, kErrBadFrame (bad end code, another command, or no start code within the hunt limit),
// kErrChecksum, kErrTcpReceive (receive failed) or kErrTcpTimeout (timed out, short, or not
// complete by kShortReplyDeadlineMs).
[[nodiscard]] int ReceiveShortReply(TcpLink& link, std::uint16_t expectedCommand,
                                    ReplyFields& reply);

// A reply with payload into `destination`, chunk after chunk until the count announced by the first
// chunk. Payload is received only while it fits the destination. Returns 0, kErrBadFrame,
// kErrChecksum, kErrTcpReceive, kErrTcpTimeout or kErrReplyTooLong (a chunk over 4096 bytes, or
// more payload than the destination holds). kErrTcpTimeout also when a chunk is not complete by
// ReplyChunkDeadlineMs after it began, or the message by ReplyMessageDeadlineMs.
[[nodiscard]] int ReceiveReply(TcpLink& link, std::span<std::uint8_t> destination, int headerWaitMs,
                               ReplyFields& reply);

} // namespace orvane

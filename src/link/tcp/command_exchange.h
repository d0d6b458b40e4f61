#pragma once
// The request/reply patterns the commands are made of.

#include <cstdint>
#include <span>

#include "link/tcp/tcp_frames.h"
#include "link/tcp/tcp_link.h"

namespace orvane {

// A request without payload answered by a short reply for the same command.
[[nodiscard]] int ShortExchange(TcpLink& link, std::uint16_t command, std::uint16_t param,
                                std::uint32_t value, ReplyFields& reply);

// A request without payload answered by a reply with payload into `destination`.
[[nodiscard]] int ReplyExchange(TcpLink& link, std::uint16_t command, std::uint16_t param,
                                std::uint32_t value, std::span<std::uint8_t> destination,
                                int replyWaitMs, ReplyFields& reply);

// A write in two steps: the announcement (value `announceValue`) and its short reply, which
// must carry status 0 (else kErrStatus and nothing more is sent); then the data as a request with
// value = the data length; then, when `awaitDataReply`, a second short reply with status 0.
[[nodiscard]] int AnnouncedWrite(TcpLink& link, std::uint16_t command, std::uint16_t param,
                                 std::uint32_t announceValue, std::span<const std::uint8_t> data,
                                 bool awaitDataReply);

} // namespace orvane

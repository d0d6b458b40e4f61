#pragma once
// Replies of the command side framed for the wire: sealed under the TCP key, a reply with
// payload cut into chunks of at most 4096 bytes. The terminal's TCP faults are applied here.

#include <cstdint>
#include <vector>

#include "command_side.h"
#include "terminal.h"

namespace orvane::sim {

inline constexpr std::size_t kReplyChunk = 4096;

struct FramedReply {
    std::vector<std::uint8_t> bytes;
    bool cut = false; // the terminal falls silent after these bytes
};

FramedReply FrameReply(const Reply& reply, std::uint32_t deviceId, const TcpFaults& faults);

} // namespace orvane::sim

#pragma once
// What a simulated terminal answers to each command of the TCP command connection, before the
// answers are framed: one request frame in, the replies it calls for out.
//
// Two-step writes (49, 0x600, 46) keep their announcement in the session until the data has
// come; the data may arrive in several chunks. The event batches (18/24) go on from where the
// previous batch of the session stopped. Trace mode (44) is the terminal's own, kept between
// connections: while it is on, the terminal sends its results (45, made by NextTraceResult when
// the responder's timer says so) on every open connection to its command port.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "link/frame/frame.h"
#include "state_file.h"
#include "terminal.h"

namespace orvane::sim {

struct Reply {
    enum class Kind { Short, Payload }; // without payload, or read as a reply with payload
    Kind kind = Kind::Short;
    std::uint16_t command = 0;
    std::uint16_t status = 0;
    std::uint32_t value = 0;
    std::uint32_t extra = 0;
    std::vector<std::uint8_t> payload;
};

// The state of one client's connection.
struct CommandSession {
    struct PendingWrite {
        bool active = false;
        std::uint32_t deviceId = 0;
        std::uint16_t command = 0;
        std::uint16_t param = 0;
        std::uint32_t length = 0; // announced
        std::uint32_t chunksExpected = 0;
        std::uint32_t chunksReceived = 0;
        std::vector<std::uint8_t> data;
    };
    PendingWrite pending;
    std::map<std::uint32_t, std::size_t> nextEvent; // per terminal: the next record to send
    std::uint32_t tracesSent = 0;                   // trace results sent on this connection
};

// Answers one request frame (header and its chunk's plain payload) addressed to `t`.
std::vector<Reply> AnswerRequest(Terminal& t, CommandSession& session, const FrameHeader& request,
                                 std::span<const std::uint8_t> payload, const StateWriter& state);

// The next trace result of `t`: its announcement and the result.
std::vector<Reply> NextTraceResult(const Terminal& t, CommandSession& session);

} // namespace orvane::sim

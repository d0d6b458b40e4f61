#pragma once
// The counters of one device's ping (or of a ping run of the network test) and their
// statistics lines, shared by the Ping command and the network test.

#include <cstdint>
#include <string>

#include "troubleshoot/echo.h"

namespace orvane {

struct PingStats {
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    std::uint32_t minimum = 0; // starts at the time-out
    std::uint32_t maximum = 0;
    std::uint32_t total = 0;

    explicit PingStats(std::uint32_t timeoutMs = 0) : minimum(timeoutMs) {}
    // An answered request with round-trip time `ms`.
    void Answered(std::uint32_t ms);
    std::int32_t Lost() const { return static_cast<std::int32_t>(sent - received); }
    // Lost × 100 / sent, truncated; 0 when nothing was sent (a device stopped before its first
    // request).
    std::int32_t LossPercent() const;
    // Total / sent (requests sent, not replies), truncated; 0 when nothing was sent.
    std::int32_t Average() const;
};

// "Reply from %s: bytes=%d time<1ms" or "... time=%d ms".
std::string ReplyLine(const EchoResult& reply);
// "Request timed out." or "Unknown Error: %d" with -501 or -503.
std::string EchoFailureLine(EchoOutcome outcome);
// The failure line with what went wrong after it in parentheses: "Unknown Error: -503 (network
// unreachable)", from the request's errno, else the code's reason. A time-out is as it is.
std::string ExplainedFailureLine(const EchoResult& reply);
std::string PingingLine(const std::string& address, std::uint32_t dataSize);
std::string StatisticsTitle(const std::string& address);
std::string PacketsLine(const PingStats& stats);
inline constexpr const char* kRoundTripTitle = "Approximate round trip times in milli-seconds:";
std::string TimesLine(const PingStats& stats);

} // namespace orvane

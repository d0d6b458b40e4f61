/*
 * Keeps the counters of a ping run and turns them, and single echo replies, into transcript and
 * statistics text. Answered folds one round-trip time into the counters, while sent is raised by
 * whoever sends the requests, once for each. Loss and average are worked out from the raw counters
 * each time they are asked for, so they also hold part-way through a run.
 */
#include "troubleshoot/ping_stats.h"

#include <cerrno>
#include <cstring>

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/result_codes.h"

namespace orvane {

void PingStats::Answered(std::uint32_t ms) {
    ++received;
    // With a start of 2000, replies of 30 and 12 ms leave 12. A start of 0 would never be lowered,
    // so the time-out has to be passed to the constructor for the minimum to mean anything.
    if (ms < minimum)
        minimum = ms;
    if (ms > maximum)
        maximum = ms;
    total += ms;
}

std::int32_t PingStats::LossPercent() const {
    const auto s = static_cast<std::int32_t>(sent);
    // Multiplying first keeps the fraction: 1 lost of 3 gives 100 / 3 = 33, where 1 / 3 would
    // already be 0.
    return s == 0 ? 0 : Lost() * 100 / s;
}

std::int32_t PingStats::Average() const {
    const auto s = static_cast<std::int32_t>(sent);
    // Replies of 10 and 20 ms out of 4 requests give 30 / 4 = 7.
    return s == 0 ? 0 : static_cast<std::int32_t>(total) / s;
}

std::string ReplyLine(const EchoResult& reply) {
    const std::string from = FormatIpv4(reply.source);
    if (reply.roundTripMs == 0)
        return FormatText("Reply from %s: bytes=%d time<1ms", from.c_str(), int{reply.dataSize});
    return FormatText("Reply from %s: bytes=%d time=%d ms", from.c_str(), int{reply.dataSize},
                      static_cast<int>(reply.roundTripMs));
}

std::string EchoFailureLine(EchoOutcome outcome) {
    switch (outcome) {
    case EchoOutcome::TimedOut:
        return "Request timed out.";
    case EchoOutcome::ReplyTooLarge:
        return FormatText("Unknown Error: %d", kErrPingReplyTooLarge);
    // Failed ends up here, and so would Answered, so callers test for an answer first.
    default:
        return FormatText("Unknown Error: %d", kErrPingFailed);
    }
}

std::string ExplainedFailureLine(const EchoResult& reply) {
    const std::string line = EchoFailureLine(reply.outcome);
    switch (reply.outcome) {
    case EchoOutcome::Answered:
    case EchoOutcome::TimedOut:
        return line;
    case EchoOutcome::ReplyTooLarge:
        return line + " (" + std::string(ResultText(kErrPingReplyTooLarge)) + ")";
    case EchoOutcome::Failed:
        break;
    }
    switch (reply.error) {
    // No errno came with the failure, so the text of the result code has to serve as the reason.
    case 0:
        return line + " (" + std::string(ResultText(kErrPingFailed)) + ")";
    case ENETUNREACH:
        return line + " (network unreachable)";
    case EHOSTUNREACH:
        return line + " (host unreachable)";
    default:
        return line + " (" + std::strerror(reply.error) + ")";
    }
}

std::string PingingLine(const std::string& address, std::uint32_t dataSize) {
    return FormatText("Pinging %s with %d bytes of data:", address.c_str(),
                      static_cast<int>(dataSize));
}

std::string StatisticsTitle(const std::string& address) {
    return FormatText("Ping statistics for %s:", address.c_str());
}

std::string PacketsLine(const PingStats& stats) {
    return FormatText("    Packets: Sent = %d, Received = %d, Lost = %d (%d%% loss),",
                      static_cast<int>(stats.sent), static_cast<int>(stats.received), stats.Lost(),
                      stats.LossPercent());
}

std::string TimesLine(const PingStats& stats) {
    return FormatText("    Minimum = %dms, Maximum = %dms, Average = %dms",
                      static_cast<int>(stats.minimum), static_cast<int>(stats.maximum),
                      stats.Average());
}

} // namespace orvane

/*
 * Carries out the ping, connection and data runs of a network test, showing progress on the host
 * and writing the record to the log. Connection and data runs share one shape: pause, connect,
 * repeat the operations, close, then write the statistics. Each step counts a try and, when its
 * return code is 0, a success. A failed step is logged and the run goes on; a stop request ends it
 * early, and the statistics are still written. The counters go back in a RunSummary.
 */
#include "troubleshoot/test_runs.h"

#include <vector>

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "link/records/device_family.h"
#include "link/tcp/device_commands.h"
#include "link/tcp/log_commands.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;

std::string ElapsedLine(const Clock& clock, Clock::TimePoint start) {
    return FormatText("Elapsed Time: %d sec", static_cast<int>(WholeSecondsSince(clock, start)));
}

// "    Name: Try = %d, Success = %d, Failure = %d (%d%% error),"
std::string StepLine(const StepCount& step) {
    // 10 tries with 7 successes give 3 failures and 30%. The division needs at least one try,
    // which WriteStepStatistics checks before calling.
    const std::int32_t failures = step.tries - step.successes;
    return FormatText("    %s: Try = %d, Success = %d, Failure = %d (%d%% error),", step.name,
                      step.tries, step.successes, failures, failures * 100 / step.tries);
}

// The statistics block of a connection or data run, then the elapsed time.
void WriteStepStatistics(const std::string& targetAddress, const std::vector<StepCount>& steps,
                         Clock::TimePoint start, const RunContext& context) {
    // The null host keeps the block in the log alone; only the elapsed time below also reaches the
    // status line.
    WriteTestLine(FormatText("Test statistics for %s:", targetAddress.c_str()), 1, 0, nullptr,
                  &context.log);
    for (const StepCount& step : steps) {
        if (step.tries > 0)
            WriteTestLine(StepLine(step), 0, 1, nullptr, &context.log);
    }
    WriteTestLine(ElapsedLine(context.clock, start), 1, 1, &context.host, &context.log);
}

// The two title lines: the short one for the dialog, the long one for the log.
void WriteTitles(const char* what, const std::string& targetAddress, const DeviceInfo& device,
                 std::int32_t connections, std::int32_t operations, std::int32_t perConnection,
                 std::int32_t perOperation, const RunContext& context) {
    const int id = static_cast<int>(device.deviceId);
    WriteTestLine(FormatText("%s %s(%d)", what, targetAddress.c_str(), id), 0, 0, &context.host,
                  nullptr);
    // The four numbers share one type, so a swapped pair would still compile: connections,
    // operations, delay per connection, delay per operation.
    WriteTestLine(FormatText("%s %s(%d) [%d connections, %d operations, %d msec delay per "
                             "connection, %d msec delay per operation]",
                             what, targetAddress.c_str(), id, connections, operations,
                             perConnection, perOperation),
                  0, 0, nullptr, &context.log);
}

// Connects for one connection of a run; the link carries the tested device's own ID.
int ConnectTo(TcpLink& link, const RunTarget& target, const DeviceInfo& device,
              const RunContext& context) {
    // The link is given the address of the context's clock, so that clock has to outlive the link.
    link.clock = &context.clock;
    const int rc = TcpConnect(link, FormatIpv4(target.ipAddress), context.localAddress,
                              static_cast<std::uint16_t>(target.port));
    // Set whether or not the connect succeeded; callers look at the return code before they use
    // the link. When a device is reached through its parent, the address is the parent's and this
    // ID is not.
    link.deviceId = device.deviceId;
    return rc;
}

void Pause(const RunContext& context, std::int32_t ms) {
    context.clock.Pause(milliseconds(ms));
}

} // namespace

RunSummary RunTestPing(EchoSender& echo, std::uint32_t address, const PingRun& run,
                       const RunContext& context) {
    WorkerHost& host = context.host;
    const auto start = context.clock.Now();
    const std::string text = FormatIpv4(address);
    const auto dataSize = static_cast<std::uint32_t>(run.dataSize);
    WriteTestLine(PingingLine(text, dataSize), 0, 0, &host, &context.log);
    host.SetMarquee(false);
    host.SetProgressRange(static_cast<std::uint16_t>(run.times));

    // The time-out is the starting minimum, so the first quicker reply replaces it.
    PingStats stats(static_cast<std::uint32_t>(run.timeoutMs));
    for (std::int32_t i = 0; i < run.times; ++i) {
        const EchoResult reply = echo.Send(
            address, dataSize, static_cast<std::uint32_t>(run.timeoutMs), kTestPingReplyBufferSize);
        if (reply.outcome == EchoOutcome::Answered) {
            host.SetStatusLine3(FormatText("Sent: %d  Received: %d  (%d/%d)",
                                           static_cast<int>(stats.sent),
                                           static_cast<int>(stats.received), i, run.times));
            host.SetProgressPosition(i);
            stats.Answered(reply.roundTripMs);
            // The interval follows answered requests only; after a failure the next request goes
            // out without it.
            Pause(context, run.intervalMs);
        } else {
            WriteTestError(EchoFailureLine(reply.outcome), &host, &context.log);
        }
        // Counted before the stop check, so a request already made is part of the statistics when
        // the run ends here.
        ++stats.sent;
        // Looked at after the request, so a run with at least one request to make sends one even
        // if the stop was asked for earlier.
        if (host.StopRequested())
            break;
    }

    WriteTestLine(StatisticsTitle(text), 1, 0, nullptr, &context.log);
    WriteTestLine(PacketsLine(stats), 0, 1, nullptr, &context.log);
    // Without a reply the minimum would still be the time-out and the maximum 0, so the times are
    // left out.
    if (stats.received > 0) {
        WriteTestLine(kRoundTripTitle, 0, 0, nullptr, &context.log);
        WriteTestLine(TimesLine(stats), 0, 1, nullptr, &context.log);
    }
    WriteTestLine(ElapsedLine(context.clock, start), 1, 1, &host, &context.log);
    RunSummary summary;
    // Filling ping is what makes RunResultLines and RunPassed treat this as a ping run.
    summary.ping = stats;
    return summary;
}

RunSummary RunConnectionTest(const DeviceInfo& device, const std::optional<RunTarget>& target,
                             const ConnectionRun& run, const RunContext& context) {
    WorkerHost& host = context.host;
    const auto start = context.clock.Now();
    RunSummary summary;
    // Without a target the run ends before its titles and statistics. The summary holds no tries,
    // so RunPassed returns false for it.
    if (!target) {
        WriteTestError(
            FormatText("    Cannot find the parent device: %d", static_cast<int>(device.parentId)),
            &host, &context.log);
        return summary;
    }
    const std::string address = FormatIpv4(target->ipAddress);
    WriteTitles("Network connection test to", address, device, run.connections, run.operations,
                run.delayPerConnectionMs, run.delayPerOperationMs, context);
    host.SetMarquee(false);
    host.SetProgressRange(static_cast<std::uint16_t>(run.connections * run.operations));

    StepCount connection{"Connection"}, status{"Check Status"}, cache{"Read Log Cache"};
    // Allocated once and handed to every read of the run. Only the return code is judged; the data
    // read is not looked at.
    std::vector<std::uint8_t> cacheBuffer(kLogCacheBufferSize);
    for (std::int32_t c = 0; c < run.connections; ++c) {
        // Checked before the try is counted, so a stop does not show up as a failed connection.
        if (host.StopRequested())
            break;
        // The first connection waits as well. For 10 connections of 10 operations with both steps
        // on, the pauses alone take 10 × 1000 + 100 × 2 × 100 ms = 30 s.
        Pause(context, run.delayPerConnectionMs);
        ++connection.tries;
        TcpLink link;
        if (const int rc = ConnectTo(link, *target, device, context); rc != 0) {
            WriteTestError(FormatText("    Cannot connect to the device: %d", rc), &host,
                           &context.log);
            // The operations of a failed connection are skipped and not counted: with 4
            // connections of 1 operation and one failed connect, Check Status shows 3 tries at
            // most.
            continue;
        }
        ++connection.successes;
        for (std::int32_t o = 0; o < run.operations; ++o) {
            // Numbers the operations across all connections: with 10 per connection, c = 2 and o =
            // 3 give 23.
            host.SetProgressPosition(c * run.operations + o);
            // Leaves only the operations loop, so the link is still closed below; the check at the
            // top of the outer loop then ends the run.
            if (host.StopRequested())
                break;
            if (run.checkStatus) {
                Pause(context, run.delayPerOperationMs);
                const int rc = CheckStatus(link);
                ++status.tries;
                if (rc != 0) {
                    WriteTestError(FormatText("    Cannot check the status of the device: %d", rc),
                                   &host, &context.log);
                    // Skips the log cache read of this operation, so Read Log Cache can show fewer
                    // tries than Check Status.
                    continue;
                }
                ++status.successes;
            }
            // A second check between the steps spares a stopped run another pause and request.
            if (host.StopRequested())
                break;
            if (run.readLogCache) {
                Pause(context, run.delayPerOperationMs);
                ++cache.tries;
                ReplyFields reply;
                if (const int rc = ReadLogCache(link, device.deviceType, cacheBuffer, reply);
                    rc != 0)
                    WriteTestError(FormatText("    Cannot read the log cache: %d", rc), &host,
                                   &context.log);
                else
                    ++cache.successes;
            }
        }
        // Reached after the last operation and after a stop alike, so each link that connected is
        // closed before the next one is made.
        TcpClose(link);
    }
    // This order is also the order of the lines in the log and in RunResultLines.
    summary.steps = {connection, status, cache};
    WriteStepStatistics(address, summary.steps, start, context);
    return summary;
}

RunSummary RunDataTest(const DeviceInfo& device, const std::optional<RunTarget>& target,
                       const DataRun& run, const RunContext& context) {
    WorkerHost& host = context.host;
    const auto start = context.clock.Now();
    RunSummary summary;
    // Handled as in the connection test: an error line, no statistics and a summary without tries.
    if (!target) {
        WriteTestError(
            FormatText("    Cannot find the parent device: %d", static_cast<int>(device.parentId)),
            &host, &context.log);
        return summary;
    }
    const std::string address = FormatIpv4(target->ipAddress);
    WriteTitles("Data transfer test to", address, device, run.connections, run.operations,
                run.delayPerConnectionMs, run.delayPerOperationMs, context);
    host.SetMarquee(false);
    host.SetProgressRange(static_cast<std::uint16_t>(run.connections * run.operations));

    StepCount connection{"Connection"}, readLog{"Read Log"}, readConfig{"Read Config"},
        writeConfig{"Write Config"};
    std::vector<std::uint8_t> events(kEventBufferSize);
    std::vector<std::uint8_t> config(kOutputConfigBlockSize);
    for (std::int32_t c = 0; c < run.connections; ++c) {
        if (host.StopRequested())
            break;
        // For 4 connections of 10 operations with all three steps on, the pauses add up to 4 ×
        // 1000 + 40 × 3 × 100 ms = 16 s.
        Pause(context, run.delayPerConnectionMs);
        ++connection.tries;
        TcpLink link;
        if (const int rc = ConnectTo(link, *target, device, context); rc != 0) {
            WriteTestError(FormatText("    Cannot connect to the device: %d", rc), &host,
                           &context.log);
            continue;
        }
        ++connection.successes;
        for (std::int32_t o = 0; o < run.operations; ++o) {
            host.SetProgressPosition(c * run.operations + o);
            if (host.StopRequested())
                break;
            if (run.readLog) {
                Pause(context, run.delayPerOperationMs);
                ++readLog.tries;
                ReplyFields reply;
                if (const int rc = ReadEventBatch(link, device.deviceType, false, events, reply);
                    rc != 0) {
                    // "recordsd" is the system's own spelling of this message.
                    WriteTestError(FormatText("    Cannot read the log recordsd: %d", rc), &host,
                                   &context.log);
                    // A failed log read also drops the config read and write of this operation, so
                    // their tries can fall behind those of Read Log.
                    continue;
                }
                ++readLog.successes;
            }
            if (host.StopRequested())
                break;
            // The write needs the block that the read delivers, so writeConfig has no effect
            // unless readConfig is set.
            if (!run.readConfig)
                continue;
            Pause(context, run.delayPerOperationMs);
            ++readConfig.tries;
            std::uint32_t length = 0;
            if (const int rc = ReadConfigBlock(link, kOutputConfigBlock, config, length); rc != 0) {
                WriteTestError(FormatText("    Cannot read the output config: %d", rc), &host,
                               &context.log);
                // There is no block to send back, so the write is skipped and not counted as a
                // failure.
                continue;
            }
            ++readConfig.successes;
            if (!run.writeConfig)
                continue;
            // A stop between read and write leaves the block unsent, which loses nothing because
            // the write only returns what was read.
            if (host.StopRequested())
                break;
            Pause(context, run.delayPerOperationMs);
            ++writeConfig.tries;
            // Only the length reported by the read is sent back, unchanged. Passing the whole
            // buffer could add bytes that were not part of this block, as config is reused for
            // every operation.
            const std::span<const std::uint8_t> block(config.data(), length);
            if (const int rc = WriteConfigBlock(link, kOutputConfigBlock, block); rc != 0)
                WriteTestError(FormatText("    Cannot write the output config: %d", rc), &host,
                               &context.log);
            else
                ++writeConfig.successes;
        }
        TcpClose(link);
    }
    // The steps are listed in the order an operation performs them, and the log and result lines
    // follow it.
    summary.steps = {connection, readLog, readConfig, writeConfig};
    WriteStepStatistics(address, summary.steps, start, context);
    return summary;
}

} // namespace orvane

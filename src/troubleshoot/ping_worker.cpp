#include "troubleshoot/ping_worker.h"

#include "core/host_rights.h"
#include "core/ipv4_text.h"

namespace orvane {

bool PingDevice(WorkerHost& host, EchoSender& echo, const CDeviceList& list, std::uint32_t deviceId,
                const PingOptions& options, const Clock& clock, PingSummary& summary) {
    const DeviceInfo* device = list.FindDevice(deviceId);
    if (device == nullptr) {
        host.AppendOutputLine("Invalid device Info");
        return false;
    }
    const std::string address = FormatIpv4(device->ipAddress);
    const std::string pinging = PingingLine(address, options.dataSize);
    // Each line is appended before it is shown as the status, so that a host printing both
    // can tell the status is the line it just printed.
    host.AppendOutputLine(pinging);
    host.SetStatusLine2(pinging);
    host.AppendOutputLine("");

    PingStats stats(options.timeoutMs);
    const std::uint32_t times = options.times == 0 ? kPingUntilStop : options.times;
    for (std::uint32_t i = 0; i < times; ++i) {
        if (host.StopRequested())
            break;
        const auto sent = clock.Now();
        const EchoResult reply =
            echo.Send(device->ipAddress, options.dataSize, options.timeoutMs, kPingReplyBufferSize);
        if (reply.outcome == EchoOutcome::Answered) {
            const std::string line = ReplyLine(reply);
            host.AppendOutputLine(line);
            host.SetStatusLine3(line);
            stats.Answered(reply.roundTripMs);
        } else {
            const std::string line = options.explainFailures ? ExplainedFailureLine(reply)
                                                             : EchoFailureLine(reply.outcome);
            host.AppendOutputLine(line);
            host.SetStatusLine3(line, kColourRed);
            // A failure that came back sooner (a request that could not be sent) first waits
            // out the rest of the time-out, as a request that timed out has.
            const auto spent = clock.Now() - sent;
            if (spent < std::chrono::milliseconds(options.timeoutMs))
                clock.Pause(std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::milliseconds(options.timeoutMs) - spent));
        }
        // The interval follows every request, answered or not: without it a run of failures
        // would follow each other as fast as they fail.
        clock.Pause(std::chrono::milliseconds(options.intervalMs));
        ++stats.sent;
    }

    host.AppendOutputLine("");
    host.AppendOutputLine(StatisticsTitle(address));
    host.AppendOutputLine(PacketsLine(stats));
    host.AppendOutputLine("");
    if (stats.received > 0) {
        host.AppendOutputLine(kRoundTripTitle);
        host.AppendOutputLine(TimesLine(stats));
        host.AppendOutputLine("");
    }
    summary = {deviceId, address, stats};
    return true;
}

std::vector<PingSummary> PingWorker(WorkerHost& host, const EchoOpener& openEcho,
                                    const CDeviceList& list, const DeviceSelection& selection,
                                    const PingOptions& options, const Clock& clock) {
    std::vector<PingSummary> summaries;
    host.SetCaption("Ping Test");
    host.SetStatusLine1("Testing network connections using Ping messages.");
    host.SetMarquee(true);
    if (const std::unique_ptr<EchoSender> echo = openEcho ? openEcho() : nullptr; !echo) {
        // Without cap_net_raw only the datagram socket could have opened, and the system
        // allows it to the groups of net.ipv4.ping_group_range alone.
        std::string message = "Cannot get the ping handle!";
        if (!ProcessHasRight(HostRight::NetRaw))
            message += "\n" + MissingPingRightHint();
        host.MessageBox(message);
    } else {
        for (const std::uint32_t id : selection.CheckedTerminals()) {
            if (host.StopRequested())
                break;
            PingSummary summary;
            if (PingDevice(host, *echo, list, id, options, clock, summary))
                summaries.push_back(summary);
        }
    }
    host.Finish();
    return summaries;
}

} // namespace orvane

/*
 * Condenses the counters of a run into result lines and a pass or fail, and the runs of a device
 * into one verdict. A run's ping statistics and its step counts are looked at independently, so
 * either may be missing. DeviceVerdictLine asks RunPassed about each run and names those that did
 * not pass.
 */
#include "troubleshoot/run_result_lines.h"

#include "core/format_text.h"

namespace orvane {

std::vector<std::string> RunResultLines(const RunSummary& run) {
    std::vector<std::string> lines;
    if (run.ping) {
        lines.push_back(FormatText("    Ping: %u sent, %u received, %d%% loss", run.ping->sent,
                                   run.ping->received, run.ping->LossPercent()));
    }
    for (const StepCount& step : run.steps) {
        if (step.tries > 0)
            lines.push_back(FormatText("    %s: Try = %d, Success = %d, Failure = %d", step.name,
                                       step.tries, step.successes, step.tries - step.successes));
    }
    return lines;
}

bool RunPassed(const RunSummary& run) {
    // Stays false when nothing was tried, so a run stopped before its first attempt does not pass
    // merely because 0 successes equal 0 tries.
    bool tried = false;
    if (run.ping) {
        if (run.ping->received != run.ping->sent)
            return false;
        tried = run.ping->sent > 0;
    }
    for (const StepCount& step : run.steps) {
        if (step.successes != step.tries)
            return false;
        tried = tried || step.tries > 0;
    }
    return tried;
}

std::string DeviceVerdictLine(std::uint32_t deviceId, const std::string& address,
                              const std::vector<RunSummary>& runs) {
    std::string line = FormatText("Device %u(%s): ", deviceId, address.c_str());
    if (runs.empty())
        return line + "not tested";
    std::string failed;
    for (const RunSummary& run : runs) {
        if (RunPassed(run))
            continue;
        // The separator precedes every name but the first, so none is left at the end.
        if (!failed.empty())
            failed += ", ";
        failed += FormatText("%s %d", run.test.c_str(), run.run);
    }
    return failed.empty() ? line + "passed" : line + "failed (" + failed + ")";
}

} // namespace orvane

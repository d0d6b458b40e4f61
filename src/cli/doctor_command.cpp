// `orvane doctor`: the host preflight, one line per check.

#include "cli/commands.h"
#include "cli/device_output.h"
#include "core/ipv4_text.h"
#include "doctor/check_report.h"
#include "doctor/host_checks.h"

namespace orvane::cli {

// Reads all the arguments before running a check, so bad usage ends with one message on err and
// nothing on out. The global options are the starting values; a --local after the command replaces
// the global one.
int RunDoctor(CommandContext& context) {
    DoctorOptions options{context.options.localAddress, context.options.linkConfig};
    const bool json = context.options.json;
    bool strict = false;
    const auto& args = context.options.args;
    // The header has no step: each branch moves i on itself or returns.
    for (std::size_t i = 0; i < args.size();) {
        std::string error;
        if (args[i] == "--strict") {
            strict = true;
            ++i;
        } else if (args[i].rfind("--local", 0) == 0) {
            // When error is empty here, a value was taken but is neither "all" nor an IPv4
            // address, and the message below supplies its own text.
            if (!TakeOptionValue(args, i, "--local", options.localAddress, error) ||
                (options.localAddress != kAllAdapters && !ParseIpv4(options.localAddress))) {
                std::fprintf(context.err, "orvane: %s\n",
                             error.empty() ? "--local needs an IPv4 address or all"
                                           : error.c_str());
                return kExitUsage;
            }
        } else {
            std::fprintf(context.err, "orvane: doctor does not take %s\n", args[i].c_str());
            return kExitUsage;
        }
    }

    const std::vector<CheckResult> checks = RunHostChecks(options);
    if (json) {
        // Starts as an array, so that an empty result would print as [] and not null.
        nlohmann::ordered_json doc = nlohmann::ordered_json::array();
        for (const CheckResult& c : checks)
            doc.push_back({{"name", c.name},
                           {"verdict", VerdictText(c.verdict)},
                           {"detail", c.detail},
                           {"advice", c.advice}});
        PrintJson(context.out, doc);
    } else {
        std::fputs(CheckReport(checks).c_str(), context.out);
    }
    // A warning (something that could not be looked at, or looks odd) does not fail the run
    // unless asked to.
    return ChecksPassed(checks, strict) ? kExitDone : kExitFailed;
}

} // namespace orvane::cli

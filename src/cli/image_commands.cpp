// `orvane image ...`: the fingerprint diagnostics of one terminal, as the capture-image dialog
// runs them: scan, dump, trace, identify, get-ac, set-485-test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/device_output.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "cli/usage_check.h"
#include "core/format_text.h"
#include "core/result_codes.h"
#include "diagnostics/capture_actions.h"
#include "diagnostics/trace_session.h"

namespace orvane::cli {
namespace {

constexpr long long kMaxTraceSeconds = 7 * 24 * 3600;
constexpr auto kTraceLookEvery = std::chrono::milliseconds(100);

struct ImageRequest {
    std::string action;
    std::uint32_t deviceId = 0;
    std::filesystem::path folder; // empty: the current directory
    std::filesystem::path out = kTempImageFile;
    std::filesystem::path templateFile;
    long long seconds = 0; // 0: until Ctrl-C
};

int Usage(CommandContext& context, const std::string& problem) {
    std::fprintf(context.err, "%s\n", UsageLine(problem, "image").c_str());
    return kExitUsage;
}

bool TakesOption(const std::string& action, const std::string& name) {
    if (name == "--folder")
        return action == "dump" || action == "trace" || action == "get-ac";
    if (name == "--out")
        return action == "scan";
    if (name == "--seconds")
        return action == "trace";
    return false;
}

// Parses what follows "image"; an exit status when it is not a valid request.
std::optional<int> ParseRequest(CommandContext& context, ImageRequest& request) {
    const auto& args = context.options.args;
    if (args.size() < 2)
        return Usage(context, "image needs an action and a device ID");
    request.action = args[0];
    static const std::vector<std::string> kActions = {"scan",     "dump",   "trace",
                                                      "identify", "get-ac", "set-485-test"};
    if (std::find(kActions.begin(), kActions.end(), request.action) == kActions.end())
        return Usage(context, UnknownWord("image action", request.action, kActions));
    if (!ParseDeviceId(args[1], request.deviceId))
        return Usage(context, args[1] + " is not a device ID");
    std::string error;
    for (std::size_t i = 2; i < args.size();) {
        const std::string name = args[i].substr(0, args[i].find('='));
        if (TakesOption(request.action, name)) {
            std::string value;
            if (!TakeOptionValue(args, i, name, value, error))
                return Usage(context, error);
            if (name == "--folder") {
                request.folder = value;
            } else if (name == "--out") {
                if (value.empty())
                    return Usage(context, "--out needs a file name");
                request.out = value;
            } else {
                char* end = nullptr;
                request.seconds = std::strtoll(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || request.seconds < 1 ||
                    request.seconds > kMaxTraceSeconds)
                    return Usage(context, "bad value " + value + " for --seconds");
            }
        } else if (request.action == "identify" && request.templateFile.empty() &&
                   !args[i].empty() && args[i][0] != '-') {
            request.templateFile = args[i++];
        } else {
            return Usage(context,
                         "unexpected argument " + args[i] + " for image " + request.action);
        }
    }
    if (request.action == "identify" && request.templateFile.empty())
        return Usage(context, "image identify needs a template file");
    return std::nullopt;
}

// The files an action wrote (one path a line, or a JSON list) and those it could not write.
int Report(CommandContext& context, const ActionOutcome& outcome) {
    if (outcome.result != kLinkOk)
        return kExitFailed; // its message is shown
    if (context.options.json) {
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const auto& path : outcome.files.written)
            files.push_back(path.string());
        PrintJson(context.out, {{"files", files}});
    } else {
        for (const auto& path : outcome.files.written)
            std::fprintf(context.out, "%s\n", path.c_str());
    }
    // One line per cause: files that failed as the one before (a folder that is not there)
    // add nothing to it.
    std::vector<int> told;
    for (std::size_t i = 0; i < outcome.files.skipped.size(); ++i) {
        const int cause = i < outcome.files.skipCauses.size() ? outcome.files.skipCauses[i] : 0;
        if (std::find(told.begin(), told.end(), cause) != told.end())
            continue;
        told.push_back(cause);
        const char* path = outcome.files.skipped[i].c_str();
        if (cause != 0)
            std::fprintf(context.err, "Cannot write %s: %s\n", path, std::strerror(cause));
        else
            std::fprintf(context.err, "Cannot write %s\n", path);
    }
    return outcome.files.skipped.empty() ? kExitDone : kExitFailed;
}

// The result of an action that writes no file: "Device N <what>." or its JSON object.
int Done(CommandContext& context, const ImageRequest& request, const std::string& what) {
    if (context.options.json) {
        nlohmann::ordered_json document = {
            {"deviceId", request.deviceId}, {"action", request.action}, {"result", kLinkOk}};
        if (!request.templateFile.empty())
            document["templateFile"] = request.templateFile.string();
        PrintJson(context.out, document);
    } else {
        std::fprintf(context.out, "Device %u %s.\n", request.deviceId, what.c_str());
    }
    return kExitDone;
}

// Runs the trace until `seconds` pass (0: no limit), Ctrl-C or the thread's end; trace mode is
// off on the terminal when this returns.
int RunTrace(const DiagnosticsContext& diagnostics, ConsoleHost& console, long long seconds) {
    TraceSession session;
    const StopOnInterrupt interrupt(console, "\nStopping the trace; Ctrl-C again quits.\n",
                                    StopOnInterrupt::Meaning::Ends);
    if (session.Start(diagnostics) != kLinkOk)
        return kExitFailed;
    const Clock& clock = *diagnostics.clock;
    const auto start = clock.Now();
    while (session.Running() && !console.StopRequested() &&
           (seconds == 0 || WholeSecondsSince(clock, start) < seconds))
        clock.Pause(kTraceLookEvery);
    session.Stop();
    // A result refused or not stored whole is a failure too (its line is on stderr).
    return session.ThreadResult() == kLinkOk && session.ResultsRefused() == 0 ? kExitDone
                                                                              : kExitFailed;
}

} // namespace

int RunImage(CommandContext& context) {
    ImageRequest request;
    if (const auto status = ParseRequest(context, request))
        return *status;
    const DeviceInfo* device = context.list.FindDevice(request.deviceId);
    if (!device) {
        std::fprintf(context.err, "Device %u is not listed.\n", request.deviceId);
        return kExitFailed;
    }
    std::string local;
    if (const int status = LocalAddressFor(context, request.deviceId, local); status != kExitDone)
        return status;

    ConsoleHost console(context.out, context.err);
    console.ShowStatusLines(request.action == "trace"); // what the trace refused
    ReasonHost host(console);
    DiagnosticsContext diagnostics;
    diagnostics.list = &context.list;
    diagnostics.device = device->RowCopy();
    diagnostics.localAddress = local;
    diagnostics.folder = request.folder;
    diagnostics.host = &host;

    if (request.action == "scan")
        return Report(context, ScanImage(diagnostics, request.out));
    if (request.action == "dump")
        return Report(context, DumpTemplateFiles(diagnostics));
    if (request.action == "get-ac")
        return Report(context, GetAccessControlFile(diagnostics));
    if (request.action == "trace")
        return RunTrace(diagnostics, console, request.seconds);
    if (request.action == "set-485-test") {
        if (SetRs485Test(diagnostics) != kLinkOk)
            return kExitFailed; // its message is shown
        return Done(context, request, "took the RS485 test settings");
    }

    // identify: the dialog does not report the outcome; the command line has to.
    const int r = IdentifyTemplateFile(diagnostics, request.templateFile);
    if (r == kFileCannotOpen)
        std::fprintf(context.err, "Cannot read %s\n", request.templateFile.c_str());
    else if (r != kLinkOk && console.MessagesShown() == 0)
        host.MessageBox(FormatText("Cannot send the template: %d", r));
    if (r != kLinkOk)
        return kExitFailed;
    return Done(context, request, "took the template " + request.templateFile.string());
}

} // namespace orvane::cli

// The troubleshooting commands: ping, capture and test. Each prints the output list's lines on
// stdout as the list receives them (on stderr with --json, whose document takes stdout), its
// status lines on stderr, and with --save-output also writes the list's text file.

#include <cstdio>
#include <set>
#include <string>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/device_output.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "cli/usage_check.h"
#include "core/host_rights.h"
#include "discovery/arp_workers.h"
#include "link/host/capture_library_check.h"
#include "link/host/link_context.h"
#include "registry/device_tree.h"
#include "troubleshoot/capture_workers.h"
#include "troubleshoot/network_test_worker.h"
#include "troubleshoot/ping_worker.h"
#include "troubleshoot/serialized_host.h"
#include "troubleshoot/transcript_file.h"

namespace orvane::cli {
namespace {

// What every troubleshooting command takes: device IDs, its own options, --save-output.
struct TroubleshootArgs {
    // A set, so an ID given twice counts once.
    std::set<std::uint32_t> ids;
    std::string saveOutput;
    // Repeated options are all kept, in the order given; ValueOf settles which one counts.
    std::vector<std::pair<std::string, std::string>> values; // --name value
    std::set<std::string> flags;                             // --name
};

// Splits the arguments: IDs, the options with a value among `valued`, the flags among `flags`.
// False (with a usage line) for anything else, no ID, or an ID the list does not know.
bool ParseArgs(CommandContext& context, const std::set<std::string>& valued,
               const std::set<std::string>& flags, TroubleshootArgs& parsed) {
    // On failure `parsed` may be partly filled, so callers return without using it.
    const auto& args = context.options.args;
    const char* command = context.options.command.c_str();
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        // Whatever does not begin with two hyphens is taken as an ID, so "-1" goes to
        // ParseDeviceId and not to the option check.
        if (arg.rfind("--", 0) != 0) {
            std::uint32_t id = 0;
            if (!ParseDeviceId(arg, id)) {
                std::fprintf(context.err, "orvane: %s: not a device ID: %s\n", command,
                             arg.c_str());
                return false;
            }
            if (context.list.FindDevice(id) == nullptr) {
                std::fprintf(context.err, "orvane: %s: no device has the ID %u\n", command, id);
                return false;
            }
            parsed.ids.insert(id);
            ++i;
            continue;
        }
        // "--times=4" gives the name "--times". Without an equals sign find returns npos and
        // substr keeps the whole argument.
        const std::string name = arg.substr(0, arg.find('='));
        // A flag counts only when it stands alone: "--tcp=1" has the name "--tcp" but differs from
        // it, so it falls through and is refused as an unknown argument.
        if (flags.count(name) > 0 && name == arg) {
            parsed.flags.insert(name);
            ++i;
            continue;
        }
        if (valued.count(name) == 0 && name != "--save-output") {
            std::fprintf(context.err, "orvane: %s: unknown argument %s\n", command, arg.c_str());
            return false;
        }
        std::string value, error;
        // This path has no increment of its own, so the loop relies on TakeOptionValue to move `i`
        // past the option and its value.
        if (!TakeOptionValue(args, i, name, value, error)) {
            std::fprintf(context.err, "orvane: %s\n", error.c_str());
            return false;
        }
        if (name == "--save-output")
            parsed.saveOutput = value;
        else
            parsed.values.emplace_back(name, value);
    }
    // Checked after the loop because IDs and options may come in any order.
    if (parsed.ids.empty()) {
        std::fprintf(context.err, "orvane: %s needs at least one device ID\n", command);
        return false;
    }
    return true;
}

// The last value given wins: "--times 4 --times 8" yields "8". The fallback stands only when the
// option was not given at all.
std::string ValueOf(const TroubleshootArgs& args, const std::string& name,
                    const std::string& fallback) {
    std::string value = fallback;
    for (const auto& [n, v] : args.values) {
        if (n == name)
            value = v;
    }
    return value;
}

// The console for a troubleshooting worker: output lines on stdout, or stderr with --json.
struct Console {
    // Members are built in the order of their declaration, not of this list. `reasons` takes
    // `console` and `host` takes `reasons`, so the three declarations below must keep their order.
    explicit Console(CommandContext& context)
        : console(context.options.json ? context.err : context.out, context.err), reasons(console),
          host(reasons) {}
    ConsoleHost console;
    ReasonHost reasons;
    SerializedHost host;
};

// Writes the list's text file when asked; false (with the message) when it cannot.
bool SaveOutput(CommandContext& context, const TroubleshootArgs& args, const Console& console) {
    // No file asked for counts as success, so callers can use the result directly in their exit
    // status.
    if (args.saveOutput.empty())
        return true;
    // The lines come from the outermost host, the one the workers are given, so this has to run
    // after the worker has returned.
    if (SaveTranscript(args.saveOutput, console.host.OutputLines()))
        return true;
    std::fprintf(context.err, "%s\n", CannotOpenFileMessage(args.saveOutput).c_str());
    return false;
}

// Shared by ping and test, so a change of a key here changes the JSON of both commands.
nlohmann::ordered_json PingJson(const PingStats& s) {
    nlohmann::ordered_json j = {{"sent", s.sent},
                                {"received", s.received},
                                {"lost", s.Lost()},
                                {"lossPercent", s.LossPercent()}};
    // Without a reply there are no times to report, so the three keys are left out instead of
    // showing zeros that look like measurements.
    if (s.received > 0) {
        j["minimum"] = s.minimum;
        j["maximum"] = s.maximum;
        j["average"] = s.Average();
    }
    return j;
}

} // namespace

// Everything that can be a usage error is settled before the console is made and the worker runs.
// The summaries then feed both the JSON and the exit status.
int RunPing(CommandContext& context) {
    TroubleshootArgs args;
    if (!ParseArgs(context, {"--times", "--size", "--timeout", "--interval"}, {}, args))
        return kExitUsage;
    PingOptions options;
    std::string message;
    // The order here is that of `values` and of the arguments to ReadPingOptions; the search for
    // the bad option below pairs names and values by index.
    const char* const names[] = {"--times", "--size", "--timeout", "--interval"};
    const std::string values[] = {ValueOf(args, names[0], "4"), ValueOf(args, names[1], "32"),
                                  ValueOf(args, names[2], "2000"), ValueOf(args, names[3], "500")};
    if (!ReadPingOptions(values[0], values[1], values[2], values[3], options, message)) {
        // The message names no option: the first one that is not a number, else the size or
        // the time-out, the ones with a range of their own.
        const auto size = ParseUnsignedField(values[1]);
        const bool sizeTaken = size && *size >= kMinPingDataSize && *size <= kMaxPingDataSize;
        const char* bad = sizeTaken ? names[2] : names[1];
        // The first value that is no number replaces the guess. With "--times x --size y" the
        // message names --times; if all four are numbers, the guess between size and time-out
        // stays.
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (!ParseUnsignedField(values[i])) {
                bad = names[i];
                break;
            }
        }
        std::fprintf(context.err, "orvane: ping: %s: %s\n", bad, message.c_str());
        return kExitUsage;
    }
    options.explainFailures = true;
    const DeviceSelection selection = SelectionFromList(context.list, args.ids);
    Console console(context);
    std::vector<PingSummary> summaries;
    {
        // The block limits the interrupt guard to the worker's run; it is destroyed before the
        // transcript is saved and the JSON is printed.
        const StopOnInterrupt interrupt(console.console);
        // The worker gets a function that opens the echo handle, not an open handle, so nothing is
        // opened here.
        summaries = PingWorker(
            console.host, [] { return OpenEchoHandle(); }, context.list, selection, options);
    }
    const bool saved = SaveOutput(context, args, console);
    if (context.options.json) {
        nlohmann::ordered_json doc = nlohmann::ordered_json::array();
        for (const auto& s : summaries) {
            nlohmann::ordered_json j = {{"deviceId", s.deviceId}, {"address", s.address}};
            // update merges the counts into the same object, beside deviceId and address, and not
            // under a key of their own.
            j.update(PingJson(s.stats));
            doc.push_back(j);
        }
        PrintJson(context.out, doc);
    }
    // As ping(8): a device that gave no reply fails the command.
    bool unanswered = summaries.empty();
    for (const auto& s : summaries)
        unanswered = unanswered || s.stats.received == 0;
    // The whole chain of || is the condition of the ?:, so a shown message, a silent device or an
    // unsaved transcript is each enough to fail. The JSON has been printed by then in either case.
    return console.console.MessagesShown() > 0 || unanswered || !saved ? kExitFailed : kExitDone;
}

// The checks run from cheap to costly: arguments first, then the capture library, the right to
// capture and the local address. The console and the worker come only after all of them have
// passed.
int RunCapture(CommandContext& context) {
    TroubleshootArgs args;
    if (!ParseArgs(context, {"--file", "--minutes"}, {"--tcp", "--udp", "--arp"}, args))
        return kExitUsage;
    CaptureOptions options;
    options.captureFile = ValueOf(args, "--file", "");
    const auto minutes = ParseUnsignedField(ValueOf(args, "--minutes", "10"));
    if (!minutes) {
        std::fprintf(context.err, "orvane: capture: --minutes: %s\n", kNotPositiveInteger);
        return kExitUsage;
    }
    options.durationMinutes = *minutes;
    options.tcp = args.flags.count("--tcp") > 0;
    options.udp = args.flags.count("--udp") > 0;
    options.arp = args.flags.count("--arp") > 0;
    // No protocol flag means all protocols. With "--tcp --arp" this is false and just those two
    // are set.
    options.allProtocols = !options.tcp && !options.udp && !options.arp;
    // ValueOf falls back to an empty name, so a missing --file ends up here. The minutes are read
    // earlier, so a bad --minutes is reported first.
    if (options.captureFile.empty()) {
        std::fprintf(
            context.err, "%s\n",
            UsageLine("capture needs --file FILE, the file the packets go to", "capture").c_str());
        return kExitUsage;
    }
    // Must come before the worker call below, which takes the function table from the same
    // library.
    if (!CaptureLibraryReady(context))
        return kExitFailed;
    // Without the right the capture cannot open; said before its Start line, not after it as a
    // bare code.
    if (!ProcessHasRight(HostRight::NetRaw)) {
        std::fprintf(context.err, "orvane: capture %s\n",
                     MissingRightHint(HostRight::NetRaw).c_str());
        return kExitFailed;
    }
    const DeviceSelection selection = SelectionFromList(context.list, args.ids);
    std::string local;
    // On success `local` holds the address that the worker needs; any other status is passed on
    // unchanged as the command's exit status.
    if (const int status = SelectionLocalAddress(context, selection, local); status != kExitDone)
        return status;
    Console console(context);
    CaptureSummary summary;
    {
        // The capture runs until its minutes pass or Ctrl-C: either is its end.
        const StopOnInterrupt interrupt(console.console,
                                        "\nStopping the capture; Ctrl-C again quits.\n",
                                        StopOnInterrupt::Meaning::Ends);
        // The function table belongs to the link context and is only lent to the worker.
        summary = CaptureWorker(console.host, &GetLinkContext().captureLibrary.Functions(),
                                context.list, selection, options, local);
    }
    const bool saved = SaveOutput(context, args, console);
    if (context.options.json) {
        nlohmann::ordered_json doc = {{"file", summary.file},
                                      {"filter", summary.filter},
                                      {"packets", summary.packets},
                                      {"result", summary.result}};
        // The reason appears only beside a nonzero result, so a reader of the JSON can take its
        // absence as success.
        if (summary.result != 0)
            doc["reason"] = std::string(ResultText(summary.result));
        PrintJson(context.out, doc);
    }
    // The packet count plays no part: a capture that ran to its end with 0 packets still succeeds,
    // unlike a ping without replies.
    return summary.result != 0 || !saved ? kExitFailed : kExitDone;
}

// Fills one setup object from the arguments, hands it to the worker and turns the nested results
// into JSON. As in the other commands, bad arguments return before any output starts.
int RunTest(CommandContext& context) {
    TroubleshootArgs args;
    if (!ParseArgs(context, {"--log", "--level", "--items"}, {"--capture"}, args))
        return kExitUsage;
    NetworkTestSetup setup;
    // A reference into `setup`, so what is written to `options` reaches the worker without a copy.
    TestOptions& options = setup.options;
    options.logFile = ValueOf(args, "--log", "");
    const std::string level = ValueOf(args, "--level", "normal");
    const char* const levels[] = {"minimal", "normal", "full", "extreme"};
    // -1 marks a level not yet matched. The index in `levels` is the level itself, so "full" gives
    // 2 and the order of the names matters.
    options.testLevel = -1;
    for (int i = 0; i < 4; ++i) {
        if (level == levels[i])
            options.testLevel = i;
    }
    if (options.testLevel < 0) {
        std::fprintf(context.err, "orvane: test: --level is minimal, normal, full or extreme\n");
        return kExitUsage;
    }
    const std::string items = ValueOf(args, "--items", "");
    // Without --items the item fields keep their defaults. Once a list is given, allItems is off
    // and only the named items are switched on.
    if (!items.empty()) {
        options.allItems = false;
        // The <= lets a trailing comma show: for "ping," the second round starts at 5, the size,
        // finds an empty item and is refused. For "ping" alone, `at` becomes 5, past the size of
        // 4, and the loop ends.
        for (std::size_t at = 0; at <= items.size();) {
            // find gives npos when no comma is left; min turns that into the end of the text, so
            // `end + 1` below cannot wrap round to 0.
            const std::size_t end = std::min(items.find(',', at), items.size());
            const std::string item = items.substr(at, end - at);
            if (item == "ping")
                options.ping = true;
            else if (item == "connection")
                options.connection = true;
            else if (item == "data")
                options.data = true;
            else {
                std::fprintf(context.err,
                             "orvane: test: --items takes ping, connection and data\n");
                return kExitUsage;
            }
            at = end + 1;
        }
    }
    options.packetCapture = args.flags.count("--capture") > 0;
    if (options.logFile.empty()) {
        std::fprintf(
            context.err, "%s\n",
            UsageLine("test needs --log FILE, the file the results go to", "test").c_str());
        return kExitUsage;
    }
    // The selection goes straight into `setup`, and the next call reads it to fill in
    // localAddress, so this order must stay.
    setup.selection = SelectionFromList(context.list, args.ids);
    if (const int status = SelectionLocalAddress(context, setup.selection, setup.localAddress);
        status != kExitDone)
        return status;
    // A pointer into the link context, which must outlive the worker's run.
    setup.captureLibrary = &GetLinkContext().captureLibrary;
    setup.openEcho = [] { return OpenEchoHandle(); };
    Console console(context);
    NetworkTestResult result;
    {
        const StopOnInterrupt interrupt(console.console);
        result = NetworkTestWorker(console.host, context.list, setup);
    }
    const bool saved = SaveOutput(context, args, console);
    if (context.options.json) {
        nlohmann::ordered_json devices = nlohmann::ordered_json::array();
        for (const auto& device : result.devices) {
            nlohmann::ordered_json runs = nlohmann::ordered_json::array();
            for (const auto& run : device.runs) {
                // One flat object for each run: test and run number first, then the ping counts if
                // the run had a ping, then one key per step.
                nlohmann::ordered_json j = {{"test", run.test}, {"run", run.run}};
                if (run.ping)
                    j.update(PingJson(*run.ping));
                // The step's name is the key, so two steps of the same name in one run would leave
                // only the later one in the document.
                for (const auto& step : run.steps)
                    j[step.name] = {{"try", step.tries}, {"success", step.successes}};
                runs.push_back(j);
            }
            devices.push_back(
                {{"deviceId", device.deviceId}, {"address", device.address}, {"runs", runs}});
        }
        nlohmann::ordered_json doc = {{"log", options.logFile}, {"devices", devices}};
        // The key is present only when the result holds a capture, so its absence differs from a
        // capture of 0 packets.
        if (result.capture)
            doc["capture"] = {{"file", result.capture->file},
                              {"packets", result.capture->packets},
                              {"result", result.capture->result}};
        PrintJson(context.out, doc);
    }
    // Failed tries do not enter here by themselves; they are in the log and the JSON. Only a test
    // marked as ended or an unsaved transcript fails the command.
    return result.ended || !saved ? kExitFailed : kExitDone;
}

} // namespace orvane::cli

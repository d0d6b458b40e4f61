// apply-others: copy a device's DHCP, server and RS485 settings to other listed devices.

#include <cstdio>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/device_output.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "cli/settings_refusal.h"
#include "core/format_text.h"
#include "core/result_codes.h"
#include "discovery/apply_worker.h"

namespace orvane::cli {
namespace {

// Filled by ParseRequest from the command line alone. `targets` keeps the typed order and any
// repeats, and nothing in it has been looked up in the device list yet.
struct ApplyRequest {
    std::uint32_t source = 0;
    std::vector<std::uint32_t> targets;
    ApplyOptions options;
};

// Appends the IDs of "ID[,ID...]" to `ids`; false when one is not a device ID.
bool TakeIdList(const std::string& text, std::vector<std::uint32_t>& ids) {
    // `from` is the start of the current piece. For "7,9" the first pass finds the comma at 1 and
    // takes "7", then `from` becomes 2, no comma is found, and "9" ends the loop.
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        std::uint32_t id = 0;
        // Without a further comma, `comma - from` is a huge count that substr cuts at the end of
        // the text, so the last ID needs no case of its own. After a trailing comma `from` equals
        // the size, which substr still accepts, giving an empty piece for ParseDeviceId to judge.
        if (!ParseDeviceId(text.substr(from, comma - from), id))
            return false;
        // IDs taken before a bad one stay in the list, so a caller must drop the list when this
        // returns false, as ParseRequest does by giving up the request.
        ids.push_back(id);
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}

// Parses the arguments; on bad usage prints why and returns false.
bool ParseRequest(CommandContext& context, ApplyRequest& request) {
    const auto& args = context.options.args;
    bool haveSource = false;
    std::string error;
    // The loop header does not advance `i`. Each branch that goes on must do so itself, and
    // TakeOptionValue moves it by one or two depending on how the value was written.
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        if (arg == "--dhcp") {
            request.options.dhcp = true;
            ++i;
        } else if (arg == "--server") {
            request.options.serverMode = true;
            ++i;
        } else if (arg == "--rs485") {
            request.options.rs485 = true;
            ++i;
        } else if (arg == "--to" || arg.rfind("--to=", 0) == 0) {
            // The rfind from position 0 is a prefix test for the "--to=ID" form. A repeated --to
            // adds to the targets instead of replacing them.
            std::string value;
            if (!TakeOptionValue(args, i, "--to", value, error)) {
                std::fprintf(context.err, "orvane: %s\n", error.c_str());
                return false;
            }
            if (!TakeIdList(value, request.targets)) {
                std::fprintf(context.err, "orvane: bad device ID list %s for --to\n",
                             value.c_str());
                return false;
            }
        } else if (!haveSource && ParseDeviceId(arg, request.source)) {
            haveSource = true;
            ++i;
        } else {
            std::fprintf(context.err, "orvane: unexpected argument %s for apply-others\n",
                         arg.c_str());
            return false;
        }
    }
    // Source, targets and switches may come in any order, so what is missing can only be judged
    // after the loop.
    if (!haveSource || request.targets.empty()) {
        std::fprintf(context.err, "orvane: apply-others needs a source ID and --to ID[,ID...]\n");
        return false;
    }
    if (!request.options.Any()) {
        std::fprintf(context.err, "%s\n", std::string(kNoApplyOptionMessage).c_str());
        return false;
    }
    return true;
}

// Why the source cannot give the chosen settings; empty when it can.
std::string SourceProblem(const DeviceInfo& source, const ApplyOptions& chosen) {
    const std::uint32_t id = source.deviceId;
    // Tested first because the later messages speak of single settings, which mean nothing while
    // the configuration as a whole has not been read.
    if (source.status & DEVICE_CANNOT_READ_CONFIG)
        return FormatText("The settings of Device %u have not been read; refresh it first.", id);
    // Only the options chosen are compared with those the source can offer, and the first mismatch
    // is the one reported. A setting that is unavailable but was not asked for does no harm.
    const ApplyOptions offered = OfferedOptions(source);
    if (chosen.dhcp && !offered.dhcp)
        return FormatText("DHCP is off on device %u; --dhcp has nothing to copy.", id);
    if (chosen.serverMode && !offered.serverMode)
        return FormatText("The server settings of device %u have not been read.", id);
    if (chosen.rs485 && !offered.rs485)
        return FormatText("No RS485 mode has been read from device %u.", id);
    return {};
}

// Why a device is not offered as a target of `sourceId`.
std::string NotOffered(const CDeviceList& list, std::uint32_t id, std::uint32_t sourceId) {
    // The order of the tests matters: the lookup must succeed before `parentId` is read, and the
    // last message is reached by elimination. It therefore fits only IDs that the apply tree has
    // already turned down.
    const DeviceInfo* device = list.FindDevice(id);
    if (!device)
        return FormatText("Device %u is not listed.", id);
    if (id == sourceId)
        return FormatText("Device %u is the source.", id);
    if (device->parentId != 0)
        return FormatText("Device %u is an RS485 slave; slaves are not applied to.", id);
    return FormatText("The configuration of device %u could not be read; it is not offered.", id);
}

// Gives the word for the JSON "transport" field. Any value other than Udp comes out as "tcp", so a
// new transport would need its own case here.
const char* TransportName(ApplyTransport transport) {
    return transport == ApplyTransport::Udp ? "udp" : "tcp";
}

} // namespace

// Runs every check before the worker is started, so a refused command sends no settings. Bad usage
// and refused settings exit with kExitUsage, and an unknown source or target with kExitFailed.
int RunApplyOthers(CommandContext& context) {
    ApplyRequest request;
    if (!ParseRequest(context, request))
        return kExitUsage;

    const DeviceInfo* source = context.list.FindDevice(request.source);
    if (!source) {
        std::fprintf(context.err, "Cannot get the device info\n");
        return kExitFailed;
    }
    if (const std::string problem = SourceProblem(*source, request.options); !problem.empty()) {
        std::fprintf(context.err, "%s\n", problem.c_str());
        return kExitFailed;
    }
    // Every target receives the same values: checked once, before anything is sent.
    if (ReportSettingsCheck(context.err, "apply-others",
                            CheckAppliedSettings(*source, request.options), false))
        return kExitUsage;
    // The targets in the window's order, whatever order they were named in.
    DeviceTree tree = BuildApplyTree(context.list, request.source);
    // CheckTerminals ticks the requested IDs in the tree and hands back those it does not hold.
    // One such ID refuses the whole command, but each is explained first so the user can correct
    // them together.
    const std::vector<std::uint32_t> missing =
        tree.CheckTerminals({request.targets.begin(), request.targets.end()});
    if (!missing.empty()) {
        for (const std::uint32_t id : missing)
            std::fprintf(context.err, "%s\n", NotOffered(context.list, id, request.source).c_str());
        return kExitFailed;
    }
    // Must follow CheckTerminals, since the selection reflects the ticks made there. Both the
    // worker and the report below use this one selection.
    const DeviceSelection targets = tree.Selection();

    ApplyEndpoint endpoint;
    if (const int status = LocalAddress(context, endpoint.localAddress); status != kExitDone)
        return status;
    ConsoleHost host(context.out, context.err);
    ReasonHost withReasons(host);
    // Declared outside the block below because the results must outlive the interrupt guard, whose
    // lifetime covers only the worker's run.
    std::vector<ApplyOutcome> outcomes;
    {
        const StopOnInterrupt interrupt(host);
        outcomes =
            ApplyWorker(withReasons, context.list, *source, request.options, targets, endpoint);
    }

    // Every checked target in tree order, with its outcome or as not reached after a stop.
    bool allApplied = true;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    const std::vector<std::uint32_t> checked = targets.CheckedTerminals();
    for (std::size_t next = 0; next < checked.size(); ++next) {
        const std::uint32_t id = checked[next];
        // Outcomes are matched to targets by position, so the worker must report in the order of
        // CheckedTerminals without gaps. With three targets and two outcomes, index 2 has no
        // outcome and is reported as stopped.
        const ApplyOutcome* outcome = next < outcomes.size() ? &outcomes[next] : nullptr;
        std::string text;
        if (outcome) {
            text = ApplyResultText(*outcome);
            allApplied = allApplied && outcome->result == 0;
            if (outcome->rs485LeftOut)
                std::fprintf(context.err,
                             "The RS485 mode of device %u was not applied: it cannot be "
                             "written over UDP.\n",
                             id);
        } else {
            text = FormatText("Not applied to device %u: stopped", id);
            allApplied = false;
        }
        if (!context.options.json) {
            std::fprintf(context.out, "%s\n", WithReason(text).c_str());
            continue;
        }
        nlohmann::ordered_json entry = {{"deviceId", id}};
        // Setting the three keys to null first gives every entry the same keys in the same order,
        // whether or not the target was reached. The later assignments replace the values in
        // place.
        entry["transport"] = nullptr;
        entry["result"] = nullptr;
        entry["reason"] = nullptr; // a failure's reason
        if (outcome) {
            entry["transport"] = TransportName(outcome->transport);
            entry["result"] = outcome->result;
            // A reason is added only for a failure that has a text. A failure without one keeps
            // the null, and the number in "result" still tells it apart from a success.
            if (const std::string_view reason = ResultText(outcome->result);
                outcome->result != 0 && !reason.empty())
                entry["reason"] = reason;
        }
        entry["applied"] = outcome && outcome->result == 0;
        entry["text"] = text;
        results.push_back(std::move(entry));
    }
    if (context.options.json) {
        PrintJson(context.out, {{"source", request.source},
                                {"dhcp", request.options.dhcp},
                                {"server", request.options.serverMode},
                                {"rs485", request.options.rs485},
                                {"targets", std::move(results)}});
    }
    // One failed or unreached target is enough for a failing exit status, even when the others
    // were applied.
    return allApplied ? kExitDone : kExitFailed;
}

} // namespace orvane::cli

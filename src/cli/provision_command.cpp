// `orvane provision`: gives many terminals their network settings from a plan file or a range
// of addresses; the plan is checked whole and shown before anything is written.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/device_output.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "cli/settings_refusal.h"
#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/message_reason.h"
#include "discovery/null_view_hooks.h"
#include "discovery/provision_plan.h"
#include "discovery/provision_probe.h"
#include "discovery/provision_run.h"
#include "discovery/settings_check.h"
#include "link/host/link_context.h"

namespace orvane::cli {
namespace {

// Reads the options, turns a CSV plan or an address range into one list of entries, checks it, and
// then prints it or writes it to the devices. Both sources meet at CheckPlan, and its PlanCheck
// feeds the dry-run output, the run and the JSON results. IDs absent from the device list are
// searched for before that, because the later steps work from that list. Refusals, progress and
// warnings are printed to context.err, while the plan of a dry run or the results go to
// context.out.
struct ProvisionOptions {
    std::string planFile;
    std::optional<std::uint32_t> from;
    // Values from the setting options, shared by the devices of a range. One that was not given
    // stays unset, which is different from 0 or off.
    PlanValues common;
    // Filled from the arguments with --from and from the plan's entries with --plan, so the search
    // for unlisted devices works the same for both.
    std::vector<std::uint32_t> ids;
    std::string reportFile;
    unsigned jobs = kDefaultProvisionJobs;
    bool dryRun = false;
    bool csv = false;
    bool force = false;
};

// Matches the exact lower-case words; "ON" or "1" gives nullopt, which the caller reports as a bad
// value.
std::optional<std::int32_t> OnOff(const std::string& text) {
    if (text == "on")
        return 1;
    if (text == "off")
        return 0;
    return std::nullopt;
}

// Parses the arguments; on bad usage prints why and returns false.
bool ParseProvisionOptions(CommandContext& context, ProvisionOptions& o) {
    const auto& args = context.options.args;
    // Returns false so that a caller can print the problem and leave the parser in one statement.
    const auto fail = [&](const std::string& problem) {
        std::fprintf(context.err, "orvane: %s\n", problem.c_str());
        return false;
    };
    bool settingOptions = false;
    std::string error;
    // The header has no increment: flags and IDs step i themselves, and TakeOptionValue has to
    // move it past an option and its value.
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        // Flags are compared whole, so "--dry-run=1" is not taken here; it goes on to the options
        // with values, where no branch accepts that name.
        if (arg == "--dry-run" || arg == "--csv" || arg == "--force") {
            (arg == "--dry-run" ? o.dryRun : arg == "--csv" ? o.csv : o.force) = true;
            ++i;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            std::uint32_t id = 0;
            if (!ParseDeviceId(arg, id))
                return fail("bad device ID " + arg + " for provision");
            o.ids.push_back(id);
            ++i;
            continue;
        }
        // Without '=' find gives npos and substr keeps the whole word, so "--jobs=8" and "--jobs"
        // both give the name "--jobs".
        const std::string name = arg.substr(0, arg.find('='));
        std::string value;
        if (!TakeOptionValue(args, i, name, value, error))
            return fail(error);
        const auto bad = [&](const char* expected) {
            return fail("bad value '" + value + "' for " + name + " (" + expected + ")");
        };
        if (name == "--plan") {
            o.planFile = value;
        } else if (name == "--report") {
            o.reportFile = value;
        } else if (name == "--jobs") {
            char* end = nullptr;
            const unsigned long jobs = std::strtoul(value.c_str(), &end, 10);
            // strtoul alone is too lenient. It stops at the x of "8x", which the end test catches,
            // and it wraps "-1" to a huge number, hence the test for a sign. A number too large
            // for the type comes back as ULONG_MAX and fails the upper limit.
            if (value.empty() || *end != '\0' || value[0] == '-' || jobs < 1 ||
                jobs > kMaxProvisionJobs)
                return bad("a number from 1 to 64");
            o.jobs = static_cast<unsigned>(jobs);
        } else if (name == "--from") {
            if (!(o.from = ParseIpv4(value)))
                return bad("an IPv4 address");
        } else if (name == "--mask" || name == "--gateway" || name == "--server-ip") {
            const auto address = ParseIpv4(value);
            if (!address)
                return bad("an IPv4 address");
            (name == "--mask"      ? o.common.mask
             : name == "--gateway" ? o.common.gateway
                                   : o.common.serverIp) = *address;
            // Records that a setting was given at all. The conflict with --plan can be judged only
            // after the loop, as --plan may come later on the line.
            settingOptions = true;
        } else if (name == "--port" || name == "--server-port") {
            const auto port = PortNumber(value);
            if (!port)
                return bad("a port number from 0 to 65535");
            (name == "--port" ? o.common.port : o.common.serverPort) = *port;
            settingOptions = true;
        } else if (name == "--server" || name == "--dhcp") {
            const auto flag = OnOff(value);
            if (!flag)
                return bad("on or off");
            (name == "--server" ? o.common.server : o.common.dhcp) = *flag;
            settingOptions = true;
        } else {
            return fail("unknown option " + name + " for provision");
        }
    }
    // The two sides are equal when both sources are given (false == false) or neither is (true ==
    // true), so this one test lets through exactly one source.
    if (o.planFile.empty() == !o.from.has_value())
        return fail("provision needs either --plan FILE.csv or --from ADDRESS with device IDs");
    if (!o.planFile.empty() && (settingOptions || !o.ids.empty()))
        return fail("a plan file names the devices and their values; --plan takes no device "
                    "IDs nor settings options");
    if (o.from && o.ids.empty())
        return fail("provision --from needs the IDs of the devices to give addresses to");
    // An explicit --dhcp off passes, since it agrees with fixed addresses.
    if (o.from && o.common.dhcp.value_or(0) != 0)
        return fail("provision --from gives fixed addresses; it cannot take --dhcp on");
    if (o.csv && !o.dryRun)
        return fail("--csv prints the plan of --dry-run; add --dry-run");
    return true;
}

// Searches the subnet once for IDs the list does not hold. False when the search could not
// run (its message is shown).
bool SearchForMissing(CommandContext& context, const std::string& local) {
    ConsoleHost host(context.out, context.err);
    ReasonHost withReasons(host);
    NullViewHooks views;
    DiscoveryEndpoint endpoint;
    endpoint.localAddress = local;
    {
        // The inner block limits the interrupt handling to the search itself.
        const StopOnInterrupt interrupt(host);
        (void)SearchWorker(withReasons, views, context.list, endpoint);
    }
    // The worker's result is dropped, so a shown message is the sign of failure. Messages sent to
    // withReasons reach this same host.
    return host.MessagesShown() == 0;
}

// Keeps the order of ids and any duplicates, so an unlisted ID given twice is returned twice.
std::vector<std::uint32_t> Unlisted(const CDeviceList& list,
                                    const std::vector<std::uint32_t>& ids) {
    std::vector<std::uint32_t> missing;
    for (const std::uint32_t id : ids) {
        if (!list.FindDevice(id))
            missing.push_back(id);
    }
    return missing;
}

nlohmann::ordered_json FieldsJson(const DeviceInfo& current, const DeviceInfo& now,
                                  const std::vector<PlanField>& fields) {
    // Starts as an object, not null, so a device without changes gives {} in the output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const PlanField field : fields) {
        json[std::string(PlanFieldName(field))] = {{"current", PlanFieldText(field, current)},
                                                   {"new", PlanFieldText(field, now)}};
    }
    return json;
}

// With a plan file skipped is empty, and the key is still written, as [].
nlohmann::ordered_json PlanJson(const PlanCheck& plan, const std::vector<std::uint32_t>& skipped) {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (const DevicePlan& device : plan.devices) {
        devices.push_back({{"deviceId", device.deviceId},
                           {"unchanged", device.Unchanged()},
                           {"fields", FieldsJson(device.current, device.target, device.changes)}});
    }
    nlohmann::ordered_json taken = nlohmann::ordered_json::array();
    for (const std::uint32_t address : skipped)
        taken.push_back(FormatIpv4(address));
    return {{"devices", std::move(devices)}, {"skipped", std::move(taken)}};
}

// Pairs results[i] with plan.devices[i]: the results must keep the plan's order and must not
// outnumber its devices.
nlohmann::ordered_json ResultsJson(const PlanCheck& plan,
                                   const std::vector<ProvisionResult>& results) {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const ProvisionResult& r = results[i];
        const DevicePlan& planned = plan.devices[i];
        nlohmann::ordered_json entry = {{"deviceId", r.deviceId},
                                        {"result", ProvisionStateText(r.state)}};
        // Both keys are set to null first, so each entry has them, in the same place, whatever the
        // result.
        entry["code"] = nullptr;
        entry["reason"] = nullptr;
        // A refusal with mismatched fields is explained by those fields, so its code and reason
        // stay null.
        if (r.state == ProvisionState::Refused && r.mismatched.empty()) {
            entry["code"] = r.code;
            entry["reason"] = ResultText(r.code);
        }
        nlohmann::ordered_json mismatched = nlohmann::ordered_json::array();
        for (const PlanField field : r.mismatched)
            mismatched.push_back(PlanFieldName(field));
        entry["mismatched"] = std::move(mismatched);
        entry["fields"] = FieldsJson(planned.current, planned.target, planned.changes);
        entry["text"] = ProvisionResultText(r);
        devices.push_back(std::move(entry));
    }
    return {{"devices", std::move(devices)}};
}

void PrintLines(std::FILE* to, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::fprintf(to, "%s\n", line.c_str());
}

} // namespace

// Bad options and refused plans return kExitUsage; failures of files, the search or devices return
// kExitFailed. A missing local address returns the status LocalAddress gave.
int RunProvision(CommandContext& context) {
    ProvisionOptions o;
    if (!ParseProvisionOptions(context, o))
        return kExitUsage;

    std::vector<PlanEntry> entries;
    if (!o.planFile.empty()) {
        ParsedPlan parsed;
        if (const int rc = LoadPlanCsv(o.planFile, parsed); rc != 0) {
            std::fprintf(
                context.err, "%s\n",
                WithReason(FormatText("Cannot read the plan file %s: %d", o.planFile.c_str(), rc))
                    .c_str());
            return kExitFailed;
        }
        // One refusal rejects the whole file, but all of them are printed before returning.
        if (!parsed.refusals.empty()) {
            for (const std::string& refusal : parsed.refusals)
                std::fprintf(context.err, "orvane: provision: %s: %s\n", o.planFile.c_str(),
                             refusal.c_str());
            return kExitUsage;
        }
        entries = std::move(parsed.entries);
        // The parser refuses IDs together with --plan, so o.ids is empty before this loop.
        for (const PlanEntry& entry : entries)
            o.ids.push_back(entry.deviceId);
    }

    // The local address is needed for a search, a probe and the run; a dry run of a plan whose
    // devices are all listed needs none of them.
    std::string local;
    bool haveLocal = false;
    // Looks the address up on first need and keeps it in local for the later steps. A failure is
    // not remembered, but each caller returns at once with its status.
    const auto needLocal = [&]() -> int {
        if (haveLocal)
            return kExitDone;
        const int status = LocalAddress(context, local);
        haveLocal = status == kExitDone;
        return status;
    };

    // A device that is not listed is searched for first.
    if (!Unlisted(context.list, o.ids).empty()) {
        if (const int status = needLocal(); status != kExitDone)
            return status;
        if (!SearchForMissing(context, local))
            return kExitFailed;
        // Tested before the missing IDs are reported: a search cut short says nothing about
        // whether a device is there.
        if (InterruptWatch::Signal() != 0)
            return kExitFailed; // the program reports the interruption
        // Asked again because the search was given context.list to add to. One ID still missing
        // ends the command for all devices.
        const std::vector<std::uint32_t> missing = Unlisted(context.list, o.ids);
        for (const std::uint32_t id : missing)
            std::fprintf(context.err,
                         "orvane: provision: Device %u is not listed and a search did not find "
                         "it; nothing was written\n",
                         id);
        if (!missing.empty())
            return kExitFailed;
    }

    std::vector<Adapter> adapters;
    (void)EnumerateAdapters(adapters);
    const std::vector<std::uint32_t> pcAddresses = PcAddresses(adapters);
    std::vector<std::uint32_t> skipped;
    if (o.from) {
        if (const int status = needLocal(); status != kExitDone)
            return status;
        PlanRange range;
        range.first = *o.from;
        range.common = o.common;
        range.ids = o.ids;
        // An answer to the ARP probe means that the address is in use.
        RangeFill fill = FillRange(range, context.list, pcAddresses, [&](std::uint32_t address) {
            return AnswersArpProbe(local, address);
        });
        // Printed before the refusals are looked at, so a range that fails still shows which
        // addresses were taken.
        for (const std::uint32_t address : fill.skipped)
            std::fprintf(context.err, "orvane: provision: %s is taken; skipped\n",
                         FormatIpv4(address).c_str());
        if (!fill.refusals.empty() || !fill.notListed.empty()) {
            for (const std::string& refusal : fill.refusals)
                std::fprintf(context.err, "orvane: provision: %s\n", refusal.c_str());
            // IDs that FindDevice does not know have already ended the command above, so an ID
            // reported here is in the list but cannot take an address.
            for (const std::uint32_t id : fill.notListed)
                std::fprintf(context.err,
                             "orvane: provision: Device %u is an RS485 slave; it has no network "
                             "settings of its own\n",
                             id);
            return kExitUsage;
        }
        entries = std::move(fill.entries);
        skipped = std::move(fill.skipped);
    }

    PlanCheck plan = CheckPlan(entries, context.list, pcAddresses);
    // A plan file's new addresses are probed as `set` probes them; a range has been already.
    if (!o.from && plan.refusals.empty() &&
        std::any_of(plan.devices.begin(), plan.devices.end(), [](const DevicePlan& d) {
            // A device that keeps its address would answer a probe for it itself. A plan that
            // changes only masks, say, therefore needs no local address here.
            return d.target.dhcp == 0 && d.target.ipAddress != d.current.ipAddress;
        })) {
        if (const int status = needLocal(); status != kExitDone)
            return status;
        ProbePlanAddresses([&](std::uint32_t address) { return AnswersArpProbe(local, address); },
                           plan);
    }
    // Copied after the probe, which is handed the plan itself and may add findings to it.
    SettingsCheck findings;
    findings.refusals = plan.refusals;
    findings.warnings = plan.warnings;
    // True ends the command, also for a dry run, so a refused plan is not printed as a table, CSV
    // or JSON.
    if (ReportSettingsCheck(context.err, "provision", findings, o.force))
        return kExitUsage;

    if (o.dryRun) {
        // Tested first, so --csv wins when --json is given too.
        if (o.csv)
            std::fputs(PlanCsv(plan).c_str(), context.out);
        else if (context.options.json)
            PrintJson(context.out, PlanJson(plan, skipped));
        else
            PrintLines(context.out, PlanTableLines(plan));
        // Leaves before anything is written to a device, though devices found by the search stay
        // in the list.
        return kExitDone;
    }
    // The plan goes with the progress; the results are the output.
    PrintLines(context.err, PlanTableLines(plan));

    // A range has its address by now; a plan that needed neither search nor probe gets it here.
    if (const int status = needLocal(); status != kExitDone)
        return status;
    ProvisionEndpoint endpoint;
    endpoint.localAddress = local;
    ConsoleHost console(context.out, context.err);
    ProvisionProgress progress;
    progress.started = [&](std::uint32_t id) {
        std::fprintf(context.err, "%s\n", ProvisionStartedLine(id).c_str());
    };
    std::vector<ProvisionResult> results;
    {
        const StopOnInterrupt interrupt(
            console, "\nStopping: the devices being written are finished; Ctrl-C again quits.\n");
        // The qualifier names the runner in the outer namespace, not this command of the same
        // name. It polls StopRequested, which is how an interrupt reaches it.
        results = orvane::RunProvision(
            plan.devices, endpoint, o.jobs, [&] { return console.StopRequested(); }, progress);
    }
    (void)ApplyProvisionResults(context.list, results);

    // Warnings go to context.err, so they do not mix with JSON on context.out.
    for (const ProvisionResult& result : results) {
        if (result.state == ProvisionState::NotVerified)
            std::fprintf(context.err, "orvane: warning: %s\n",
                         NotVerifiedText(result.deviceId).c_str());
    }
    if (context.options.json)
        PrintJson(context.out, ResultsJson(plan, results));
    else
        PrintLines(context.out, ResultTableLines(results));
    int status = ProvisionSucceeded(results) ? kExitDone : kExitFailed;
    if (!o.reportFile.empty()) {
        // The results are already printed and the devices written by now; a report that cannot be
        // saved still turns a successful run into kExitFailed.
        if (const int rc = SaveProvisionReport(results, o.reportFile); rc != 0) {
            std::fprintf(context.err, "%s\n",
                         WithReason(FormatText("Cannot write the report file %s: %d",
                                               o.reportFile.c_str(), rc))
                             .c_str());
            status = kExitFailed;
        }
    }
    return status;
}

} // namespace orvane::cli

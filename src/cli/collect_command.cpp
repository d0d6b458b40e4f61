// `orvane collect [ID...|--all] [--archive URL] [--jobs N]`: reads the logs of many terminals
// at once and adds them to the archive.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "archive/log_collection.h"
#include "cli/archive_access.h"
#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/interrupt.h"
#include "discovery/device_row.h"

namespace orvane::cli {
namespace {

// The message for a bad --jobs spells this limit out, so the two must change together.
constexpr unsigned kMaxJobs = 64;
// Equals kExitSignalBase plus 2, the number of SIGINT.
constexpr int kExitInterrupted = 130;

// After parsing, either `ids` is filled or `all` is set, never both. RunCollect then fills `ids`
// for --all too, so the later steps look at `ids` alone.
struct CollectOptions {
    std::vector<std::uint32_t> ids;
    bool all = false;
    std::string archive;
    unsigned jobs = kDefaultCollectJobs;
};

bool ParseCollectOptions(CommandContext& context, CollectOptions& o) {
    const auto& args = context.options.args;
    const auto fail = [&](const std::string& text) {
        std::fprintf(context.err, "orvane: %s\n", text.c_str());
        return false;
    };
    std::string error;
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        const std::string name = arg.substr(0, arg.find('='));
        std::string value;
        // Compares the whole argument, so "--all=x" does not match and ends up refused as an
        // unexpected option.
        if (arg == "--all") {
            o.all = true;
            ++i;
        } else if (name == "--archive" || name == "--jobs") {
            if (!TakeOptionValue(args, i, name, value, error))
                return fail(error);
            if (name == "--archive") {
                if (value.empty())
                    return fail("--archive needs a file or a postgresql:// address");
                o.archive = value;
            } else {
                char* end = nullptr;
                const unsigned long jobs = std::strtoul(value.c_str(), &end, 10);
                // strtoul accepts a minus sign and wraps the value, hence the test of the first
                // character. `end` must have reached the terminator, which refuses "8x", and an
                // overflow returns the largest unsigned long, which the upper limit catches.
                if (value.empty() || *end != '\0' || value[0] == '-' || jobs < 1 || jobs > kMaxJobs)
                    return fail("--jobs needs a number from 1 to 64, not " + value);
                o.jobs = static_cast<unsigned>(jobs);
            }
        } else if (arg.rfind("-", 0) == 0) {
            return fail("unexpected option " + arg + " for collect");
        } else {
            std::uint32_t id = 0;
            if (!ParseDeviceId(arg, id))
                return fail(arg + " is not a device ID");
            o.ids.push_back(id);
            ++i;
        }
    }
    // True when both --all and IDs were given, or neither was. The value of `all` then tells which
    // of the two mistakes to report.
    if (o.all == !o.ids.empty())
        return fail(o.all ? "collect takes device IDs or --all, not both"
                          : "collect needs device IDs or --all");
    return true;
}

void PrintOutcome(std::FILE* out, const CollectOutcome& outcome) {
    std::fprintf(out, "%s\n", CollectOutcomeLine(outcome).c_str());
}

// "read" and "new" are present in every entry and null after a failure, while "error" appears only
// then.
nlohmann::ordered_json OutcomeJson(const CollectOutcome& outcome) {
    nlohmann::ordered_json j;
    j["deviceId"] = outcome.deviceId;
    if (outcome.result == 0) {
        j["read"] = outcome.counts.read;
        j["new"] = outcome.counts.added;
    } else {
        j["read"] = nullptr;
        j["new"] = nullptr;
        j["error"] = outcome.failure;
    }
    return j;
}

} // namespace

int RunCollect(CommandContext& context) {
    CollectOptions o;
    if (!ParseCollectOptions(context, o))
        return kExitUsage;
    if (o.all) {
        for (const DeviceInfo* device : ListedDevices(context.list))
            o.ids.push_back(device->deviceId);
    }
    // Opened before any terminal is contacted, so an unusable store ends the command before logs
    // are read for nothing.
    auto archive = OpenArchive(context, o.archive);
    if (!archive)
        return kExitFailed;
    std::string local;
    // With --all and an empty device list there is nothing to contact, so a missing local address
    // is not treated as an error.
    if (!o.ids.empty()) {
        if (const int status = LocalAddress(context, local); status != kExitDone)
            return status;
    }

    // Declared before the interrupt guard that refers to it, so it is destroyed after the guard.
    ConsoleHost console(context.out, context.err);
    const StopOnInterrupt interrupt(
        console, "\nStopping: the terminals being read are not archived; Ctrl-C again quits.\n");
    const bool json = context.options.json;
    CollectProgress progress;
    // Progress goes to the error stream, which keeps the results on the output stream free of it.
    progress.started = [&](std::uint32_t id) {
        std::fprintf(context.err, "%s\n", CollectStartedLine(id).c_str());
    };
    // The lambda lets CollectLogs ask whether a stop was requested without knowing about the
    // console.
    const auto outcomes = CollectLogs(
        context.list, o.ids, *archive, local, o.jobs, [&] { return console.StopRequested(); },
        progress);
    if (!json) {
        for (const auto& outcome : outcomes)
            PrintOutcome(context.out, outcome);
    } else {
        nlohmann::ordered_json doc;
        doc["archive"] = archive->Name();
        doc["terminals"] = nlohmann::ordered_json::array();
        for (const auto& outcome : outcomes)
            doc["terminals"].push_back(OutcomeJson(outcome));
        std::fprintf(context.out, "%s\n", doc.dump(2).c_str());
    }
    // Comes after the printing, so the outcomes returned are shown even for a stopped run. An
    // interruption also takes precedence over failed terminals in the exit status.
    if (console.StopRequested())
        return kExitInterrupted;
    // all_of is true for an empty list, so a run without outcomes counts as done.
    const bool allRead = std::all_of(outcomes.begin(), outcomes.end(),
                                     [](const CollectOutcome& c) { return c.result == 0; });
    return allRead ? kExitDone : kExitFailed;
}

} // namespace orvane::cli

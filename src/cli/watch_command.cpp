// `orvane watch`: the site watched until Ctrl-C, as a live table on a terminal or as a stream
// of events (JSON Lines) for a log collector.

#include <cstdio>
#include <deque>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "cli/watch_output.h"
#include "core/format_text.h"
#include "discovery/site_watch.h"

namespace orvane::cli {
namespace {

constexpr long long kMaximumWatchInterval = 86400;
constexpr int kMaximumOfflineAfter = 9999;
// The events the live table keeps under it.
constexpr std::size_t kRecentEvents = 10;

struct WatchArguments {
    // The defaults stand for each option that is not given.
    std::chrono::seconds interval = kDefaultWatchInterval;
    int offlineAfter = kDefaultOfflineAfter;
    bool eventsOnly = false;
};

// A whole number from `low` to `high`, or nothing.
std::optional<long long> NumberIn(const std::string& text, long long low, long long high) {
    // Six digits are enough for 86400 and keep stoll from throwing on overflow. The length is
    // tested before the value, so "0000300" is refused though it means 300. Signs and spaces fail
    // the digit test.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long long n = std::stoll(text);
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

// Matches "--interval" and "--interval=60" but not "--intervals", because the name must end the
// argument or be followed by an equals sign.
bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// Exit status kExitDone when the arguments are good, else kExitUsage with the problem shown.
int ParseWatchArguments(CommandContext& context, WatchArguments& parsed) {
    const auto& args = context.options.args;
    // `i` moves by one for the flag; for the other two options TakeOptionValue has to advance it.
    // A repeated option overwrites the earlier value.
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "--events-only") {
            parsed.eventsOnly = true;
            ++i;
            continue;
        }
        const bool interval = IsOption(args[i], "--interval");
        if (!interval && !IsOption(args[i], "--offline-after")) {
            std::fprintf(context.err, "orvane: watch: unknown argument %s\n", args[i].c_str());
            return kExitUsage;
        }
        std::string value, error;
        if (!TakeOptionValue(args, i, interval ? "--interval" : "--offline-after", value, error)) {
            std::fprintf(context.err, "orvane: %s\n", error.c_str());
            return kExitUsage;
        }
        if (interval) {
            // The same two limits are printed in the message below, so changing a constant keeps
            // check and text in step.
            const auto n = NumberIn(value, kMinimumWatchInterval.count(), kMaximumWatchInterval);
            if (!n) {
                std::fprintf(context.err,
                             "orvane: --interval needs a number of seconds from %lld to %lld "
                             "(a cycle holds the 5-second search)\n",
                             static_cast<long long>(kMinimumWatchInterval.count()),
                             kMaximumWatchInterval);
                return kExitUsage;
            }
            parsed.interval = std::chrono::seconds(*n);
        } else {
            const auto n = NumberIn(value, 1, kMaximumOfflineAfter);
            if (!n) {
                std::fprintf(context.err, "orvane: --offline-after needs a number from 1 to %d\n",
                             kMaximumOfflineAfter);
                return kExitUsage;
            }
            // The range check caps the number at 9999, so it fits an int.
            parsed.offlineAfter = static_cast<int>(*n);
        }
    }
    return kExitDone;
}

// The pointer leads into the caller's vector and holds only while that vector is unchanged. It is
// null for an ID not among the devices, and Print passes that null on to WatchEventJson.
const WatchedDevice* FindWatched(const std::vector<WatchedDevice>& devices, std::uint32_t id) {
    for (const WatchedDevice& d : devices) {
        if (d.deviceId == id)
            return &d;
    }
    return nullptr;
}

// Prints each cycle in the chosen form.
class WatchPrinter {
public:
    // `json_` reads `live_`, so `live_` must stay declared before it. A terminal gets the live
    // table, or plain event lines with --events-only. Output to a pipe or file is JSON even
    // without --json, and --json gives JSON on a terminal too.
    WatchPrinter(CommandContext& context, const WatchArguments& args, std::string local)
        : context_(context), args_(args), local_(std::move(local)),
          live_(!context.options.json && !args.eventsOnly && ::isatty(::fileno(context.out))),
          json_(!live_ && (context.options.json || !::isatty(::fileno(context.out)))) {}

    void Print(const WatchCycle& cycle, const std::vector<WatchedDevice>& devices) {
        ReportSearch(cycle);
        for (const WatchEvent& event : cycle.events) {
            if (json_) {
                // An indent of -1 keeps the event on one line, as JSON Lines needs. The replace
                // handler puts a substitute character for invalid UTF-8, where the default would
                // throw and end the watch.
                const std::string line =
                    WatchEventJson(event, FindWatched(devices, event.deviceId))
                        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
                std::fprintf(context_.out, "%s\n", line.c_str());
            } else if (live_) {
                // In the live form events are only stored here and shown by Draw. The eleventh
                // pushes out the oldest, so ten remain.
                recent_.push_back(WatchEventLine(event));
                if (recent_.size() > kRecentEvents)
                    recent_.pop_front();
            } else {
                std::fprintf(context_.out, "%s\n", WatchEventLine(event).c_str());
            }
        }
        // Redrawn even in a cycle without events, since the cycle number, the time and the table
        // may have changed.
        if (live_)
            Draw(cycle, devices);
        // Output to a pipe or file is buffered in blocks; without the flush a log collector could
        // wait many cycles for an event.
        std::fflush(context_.out);
    }

private:
    // A search that cannot run is told once, until it runs again.
    void ReportSearch(const WatchCycle& cycle) {
        // With the codes 5, 5, 0, 5 the message appears for the first and the last. A change from
        // one nonzero code to another is told as well.
        if (cycle.searchCode != 0 && cycle.searchCode != searchCode_)
            std::fprintf(context_.err, "orvane: Cannot open the UDP socket: %d%s\n",
                         cycle.searchCode, ReasonSuffix(cycle.searchCode).c_str());
        // Stored on success too: the 0 is what lets the same failure be told again later.
        searchCode_ = cycle.searchCode;
    }

    // The screen redrawn from its top, as watch(1) and top(1) do.
    void Draw(const WatchCycle& cycle, const std::vector<WatchedDevice>& devices) {
        // The escape codes move the cursor to the top left and clear the screen. The text is
        // collected in one string and written by a single fputs, so the redraw is not spread over
        // many writes.
        std::string screen = "\x1b[H\x1b[2J";
        screen += "Watching from " + local_ + " every " + std::to_string(args_.interval.count()) +
                  " s, offline after " + std::to_string(args_.offlineAfter) +
                  " missed searches. Cycle " + std::to_string(cycle.number) + " at " +
                  WatchTimeText(cycle.time) + ". Ctrl-C ends.\n\n";
        screen += WatchTable(devices);
        if (!recent_.empty()) {
            screen += "\n";
            for (const std::string& line : recent_)
                screen += line + "\n";
        }
        std::fputs(screen.c_str(), context_.out);
    }

    CommandContext& context_;
    // Only a reference: the arguments in RunWatch must outlive the printer.
    const WatchArguments& args_;
    std::string local_;
    bool live_;
    bool json_;
    // The code of the previous cycle's search; 0 means that it ran.
    int searchCode_ = 0;
    std::deque<std::string> recent_;
};

} // namespace

// Arguments and endpoint are settled first, then the watch runs until it is interrupted. The
// device list is updated after the loop and not during it.
int RunWatch(CommandContext& context) {
    WatchArguments args;
    if (const int status = ParseWatchArguments(context, args); status != kExitDone)
        return status;
    DiscoveryEndpoint endpoint;
    if (const int status = SearchEndpoint(context, endpoint); status != kExitDone)
        return status;

    ConsoleHost host(context.out, context.err);
    host.ShowStatusLines(false); // the table or the events are the watch's progress
    SiteWatch watch(SubnetWatchSteps(endpoint), {args.offlineAfter});
    // Seeded before Run, so the watch starts from the devices already in the list.
    watch.Seed(context.list);
    WatchPrinter printer(context, args, endpoint.localAddress);
    {
        // The block ends the interrupt guard before the list is updated.
        const StopOnInterrupt interrupt(host, "\nEnding the watch after this cycle.\n",
                                        StopOnInterrupt::Meaning::Ends);
        // Called back with each cycle; the devices are read from the watch at that moment, so
        // table and events belong to the same cycle.
        watch.Run(host, args.interval,
                  [&](const WatchCycle& cycle) { printer.Print(cycle, watch.Devices()); });
    }
    // The list file takes what the watch learnt, once, when the program saves it.
    (void)watch.UpdateList(context.list);
    // A watch ended by Ctrl-C reports the signal in its exit status: SIGINT, number 2, gives
    // kExitSignalBase + 2. kExitDone is left for an end without a signal.
    const int signal = InterruptWatch::Signal();
    return signal != 0 ? kExitSignalBase + signal : kExitDone;
}

} // namespace orvane::cli

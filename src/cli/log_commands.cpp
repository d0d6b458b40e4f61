// The event-log commands: `log read ID` reads a terminal's log (and saves it with --out),
// `log show FILE` opens an event-log file; both print the rows that pass the filter.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "archive/log_collection.h"
#include "cli/archive_access.h"
#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/device_list_file.h"
#include "cli/log_output.h"
#include "cli/reason_host.h"
#include "cli/usage_check.h"
#include "core/format_text.h"
#include "eventlog/event_filter.h"
#include "eventlog/event_log_file.h"
#include "eventlog/event_log_messages.h"
#include "eventlog/event_log_read.h"
#include "link/records/device_family.h"

namespace orvane::cli {
namespace {

// What one log command line asks for. ParseLogOptions fills it and checks how the fields combine,
// so the two run functions can rely on a known subcommand and a target that is not empty.
struct LogOptions {
    std::string subcommand;
    std::string target;  // the device ID (read) or the file (show)
    std::string out;     // read --out
    std::string archive; // read --archive: also add what was read to that archive
    LocalDateTime from;  // the start picker: 2000-01-01 00:00:00 as Reset Filter sets it
    LocalDateTime to;    // the end picker: now
    EventCategory category = EventCategory::All;
    LogFormat format = LogFormat::Table;
};

// Century years are leap years only when 400 divides them: 2000 is one, 2100 is not.
bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "YYYY-MM-DD", a real date.
bool ParseDate(const std::string& text, LocalDateTime& date) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    // Every position but the two dashes must be a digit. std::stoi below would otherwise accept a
    // sign or a leading space, or throw on letters.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be in range before it indexes kDays in the next test.
    if (year < 1970 || month < 1 || month > 12 || day < 1)
        return false;
    // February gains a day in leap years: 2024-02-29 passes with 28 + 1 = 29, while 2023-02-29 is
    // refused.
    if (day > kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0))
        return false;
    // Written only once the whole text has passed, so a refused text leaves the caller's date as
    // it was. The time is midnight, which suits the start of a range; an end date needs its time
    // set afterwards.
    date = {year, month, day, 0, 0, 0};
    return true;
}

// The match is exact, including case, and an unknown word leaves the category unchanged.
bool ParseCategory(const std::string& text, EventCategory& category) {
    static constexpr struct {
        const char* name;
        EventCategory category;
    } kNames[] = {{"all", EventCategory::All},
                  {"network", EventCategory::Network},
                  {"authentication", EventCategory::Authentication},
                  {"door", EventCategory::Door},
                  {"enroll", EventCategory::Enroll}};
    for (const auto& entry : kNames) {
        if (text == entry.name) {
            category = entry.category;
            return true;
        }
    }
    return false;
}

// Accepts both spellings of an option with a value: "--to" and "--to=2024-01-31" match "--to", but
// "--total" does not. Calling rfind with position 0 tests the beginning of the text alone.
bool IsOption(const std::string& arg, const char* name) {
    const std::string n = name;
    return arg == n || arg.rfind(n + "=", 0) == 0;
}

// False with a usage message on stderr.
bool ParseLogOptions(CommandContext& context, LogOptions& o) {
    const auto& args = context.options.args;
    // The end is the current time unless --to replaces it in the loop.
    o.to = LocalNow();
    // Set before the loop, so a --csv among the command's own arguments replaces it. Within the
    // loop the last format given wins.
    if (context.options.json)
        o.format = LogFormat::Json;
    std::string error;
    const auto fail = [&](const std::string& text) {
        std::fprintf(context.err, "orvane: %s\n", text.c_str());
        return false;
    };
    // The header does not advance i. Each branch that goes on must do so itself, and for options
    // with a value the loop relies on TakeOptionValue to move i past what it took.
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "--json" || arg == "--csv") {
            o.format = arg == "--json" ? LogFormat::Json : LogFormat::Csv;
            ++i;
        } else if (IsOption(arg, "--out") || IsOption(arg, "--from") || IsOption(arg, "--to") ||
                   IsOption(arg, "--category") || IsOption(arg, "--archive")) {
            // Without an '=' find returns npos, and substr then takes the whole argument as the
            // name.
            const std::string name = arg.substr(0, arg.find('='));
            if (!TakeOptionValue(args, i, name, value, error))
                return fail(error);
            // For --from and --category the parsing happens inside the condition. On success the
            // value is already stored, the condition is false, and the rest of the chain matches
            // nothing.
            if (name == "--out") {
                if (value.empty())
                    return fail("--out needs a file name");
                o.out = value;
            } else if (name == "--archive") {
                if (value.empty())
                    return fail("--archive needs a file or a postgresql:// address");
                o.archive = value;
            } else if (name == "--from" && !ParseDate(value, o.from)) {
                return fail("--from needs a date as YYYY-MM-DD, not " + value);
            } else if (name == "--to") {
                // ParseDate sets midnight, which would leave out the events of the named day
                // itself; hence the time set below.
                if (!ParseDate(value, o.to))
                    return fail("--to needs a date as YYYY-MM-DD, not " + value);
                o.to.hour = 23; // the end of that day
                o.to.minute = 59;
                o.to.second = 59;
            } else if (name == "--category" && !ParseCategory(value, o.category)) {
                return fail("--category is all, network, authentication, door or enroll, not " +
                            value);
            }
        } else if (arg.rfind("-", 0) == 0) {
            return fail("unexpected option " + arg + " for log");
        } else if (o.subcommand.empty()) {
            // The first plain word is the subcommand and the second the target. Options may stand
            // before, between or after them, which is why the checks that combine them wait until
            // the loop has ended.
            o.subcommand = args[i++];
        } else if (o.target.empty()) {
            o.target = args[i++];
        } else {
            return fail("unexpected argument " + arg + " for log");
        }
    }
    if (o.subcommand.empty())
        return fail("log needs read ID or show FILE");
    if (o.subcommand != "read" && o.subcommand != "show") {
        std::fprintf(
            context.err, "%s\n",
            UsageLine(UnknownWord("sub-command", o.subcommand, {"read", "show"}, "log"), "log")
                .c_str());
        return false;
    }
    if (o.target.empty())
        return fail(o.subcommand == "read" ? "log read needs a device ID"
                                           : "log show needs an event-log file");
    if (o.subcommand == "show" && !o.out.empty())
        return fail("--out belongs to log read");
    if (o.subcommand == "show" && !o.archive.empty())
        return fail("--archive belongs to log read");
    return true;
}

// Both subcommands end here. The caption goes to the error stream, so redirected JSON or CSV holds
// the rows alone. The count in it is the size of the whole log, not the number of rows that pass
// the filter.
void ShowRows(CommandContext& context, const LogOptions& o, const DeviceInfo& source) {
    EventFilterStore store;
    ApplyEventFilter(store, o.from, o.to, o.category, &source);
    std::fprintf(context.err, "%s\n", EventLogCaption(source.deviceId, source.logCount).c_str());
    PrintLogRows(context.out, o.format, store, source.deviceId, source.logCount);
}

// The order matters: the checks that need no terminal come first, then the read, then the file,
// the archive and the rows. A failure ends the command at that step, and what earlier steps wrote
// stays: when the archive fails, the --out file already exists.
int RunLogRead(CommandContext& context, const LogOptions& o) {
    std::uint32_t id = 0;
    if (!ParseDeviceId(o.target, id)) {
        std::fprintf(context.err, "orvane: %s is not a device ID\n", o.target.c_str());
        return kExitUsage;
    }
    // An unknown ID needs no adapters and no status line before its message.
    if (!context.list.FindDevice(id)) {
        std::fprintf(context.err, "%s\n", std::string(kNoDeviceInfoMessage).c_str());
        return kExitFailed;
    }
    // A store that cannot be used fails before the terminal is read.
    std::unique_ptr<LogArchive> archive;
    if (!o.archive.empty() && !(archive = OpenArchive(context, o.archive)))
        return kExitFailed;
    std::string local;
    if (const int status = LocalAddressFor(context, id, local); status != kExitDone)
        return status;
    ConsoleHost host(context.out, context.err);
    // The worker shows the message of a failure.
    if (ReadEventLogWorker(host, context.list, id, local) != 0)
        return kExitFailed;
    // The worker leaves the log in the list's own record, so the record is fetched again to save,
    // archive and print from.
    const DeviceInfo* device = context.list.FindDevice(id);
    if (!o.out.empty()) {
        // With --out an empty log is a failure, and neither the archive nor the printing is
        // reached. Without --out an empty log goes on to both.
        if (device->logCount <= 0) {
            std::fprintf(context.err, "%s\n", kMsgReadLogFirst);
            return kExitFailed;
        }
        if (const int rc = SaveEventLogFile(*device, o.out); rc != 0) {
            std::fprintf(context.err, "%s\n",
                         FileMessage(FormatText(kMsgCannotSaveLogFile, rc), o.out).c_str());
            return kExitFailed;
        }
    }
    if (archive) {
        MergeCounts counts;
        const ArchiveStatus added = archive->AddRead(
            ArchiveReadOf(context.list, *device, static_cast<std::int64_t>(std::time(nullptr))),
            counts);
        if (!added.Ok()) {
            std::fprintf(context.err, "orvane: %s\n", added.error.c_str());
            return kExitFailed;
        }
        // Goes to the error stream, like the caption, to keep the rows apart from it.
        std::fprintf(context.err, "Archived: %llu read, %llu new\n",
                     static_cast<unsigned long long>(counts.read),
                     static_cast<unsigned long long>(counts.added));
    }
    ShowRows(context, o, *device);
    return kExitDone;
}

// Unlike the read, this needs neither a device ID nor an adapter. The file's records stay in the
// spare record, which the size test and the printing then use.
int RunLogShow(CommandContext& context, const LogOptions& o) {
    // The file goes into the spare record; the devices of the list keep their own logs.
    DeviceInfo& spare = context.list.m_spareInfo;
    if (const int rc = LoadEventLogFile(o.target, spare); rc != 0) {
        std::fprintf(context.err, "%s\n",
                     FileMessage(FormatText(kMsgCannotLoadLogFile, rc), o.target).c_str());
        return kExitFailed;
    }
    // Nothing follows an event-log file's records. Another file (a device list, say) whose
    // first bytes happen to pass as a log's head and checksum has bytes left over.
    std::error_code error;
    // The form with an error code does not throw. A failed size query is treated below like a size
    // that does not match.
    const auto size = std::filesystem::file_size(o.target, error);
    // The expected size is the records' offset plus count times record size, so three records need
    // exactly the offset plus three record sizes. The record size depends on the device type that
    // was loaded, so this can be worked out only after the load. The count is widened first so
    // that the product is not computed in 32 bits.
    const auto expected = kEventLogRecordsOffset + static_cast<std::uintmax_t>(spare.logCount) *
                                                       EventRecordSize(spare.deviceType);
    if (error || size != expected) {
        std::fprintf(context.err, "%s is not an event-log file\n", o.target.c_str());
        return kExitFailed;
    }
    ShowRows(context, o, spare);
    return kExitDone;
}

} // namespace

int RunLog(CommandContext& context) {
    LogOptions o;
    if (!ParseLogOptions(context, o))
        return kExitUsage;
    // ParseLogOptions lets only "read" and "show" through, so anything but "read" is "show" here.
    return o.subcommand == "read" ? RunLogRead(context, o) : RunLogShow(context, o);
}

} // namespace orvane::cli

// `orvane archive query|stats|import`: the event-log archive across terminals.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "archive/archive_csv.h"
#include "cli/archive_access.h"
#include "cli/commands.h"
#include "cli/log_output.h"
#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/message_reason.h"
#include "core/terminal_text.h"
#include "discovery/device_row.h"
#include "eventlog/event_filter.h"
#include "eventlog/event_log_csv.h"
#include "eventlog/event_log_file.h"
#include "eventlog/event_log_messages.h"
#include "link/records/device_family.h"

namespace orvane::cli {
namespace {

// Table is the default. CSV can only reach a query, because ParseArchiveOptions counts --csv among
// the options that belong to it.
enum class Format { Table, Csv, Json };

// Rows are fetched this many at a time, so a query of millions never sits in memory whole.
constexpr std::uint64_t kWindow = 10000;
constexpr std::int64_t kDay = 86400;

// Filled by ParseArchiveOptions. `files` also catches surplus words given to query or stats, which
// lets the final checks name the first of them in the error.
struct ArchiveOptions {
    std::string subcommand;
    std::vector<std::string> files; // import
    std::string archive;
    ArchiveQuery query;
    Format format = Format::Table;
};

// "YYYY-MM-DD", a real date from 1970 on.
std::optional<LocalDateTime> ParseDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // Checking each digit position before converting means std::stoi sees nothing but digits and
    // cannot throw.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    const int y = std::stoi(text.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
    const unsigned d = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
    // ok() knows month lengths and leap years, so 2023-02-29 and month 13 are refused here
    // although their digits are well formed.
    const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m),
                                          std::chrono::day(d)};
    if (y < 1970 || !day.ok())
        return std::nullopt;
    return LocalDateTime{y, static_cast<int>(m), static_cast<int>(d), 0, 0, 0};
}

// Rounds down to a multiple of kDay, also for negative times, where plain % would round towards
// zero. For t = -1 the remainder is -1, adding a day and reducing again gives 86399, and the
// result is -86400. Such times do occur: local midnight on 1970-01-01 east of Greenwich lies
// before zero.
std::int64_t FloorDay(std::int64_t t) {
    return t - ((t % kDay) + kDay) % kDay;
}

// The index of the matching name is cast straight to EventCategory, so the names must stay in the
// order of the enum's values. The match is case-sensitive, and `category` is left alone when
// nothing matches.
bool ParseCategoryName(const std::string& text, EventCategory& category) {
    static constexpr const char* kNames[] = {"all", "network", "authentication", "door", "enroll"};
    for (int i = 0; i < 5; ++i) {
        if (text == kNames[i]) {
            category = static_cast<EventCategory>(i);
            return true;
        }
    }
    return false;
}

// Collects options and words in any order, then checks the combination at the end, because the
// subcommand may come after its options. Every failure prints one line through `fail` and returns
// false.
bool ParseArchiveOptions(CommandContext& context, ArchiveOptions& o) {
    const auto& args = context.options.args;
    if (context.options.json)
        o.format = Format::Json;
    const auto fail = [&](const std::string& text) {
        std::fprintf(context.err, "orvane: %s\n", text.c_str());
        return false;
    };
    std::string error;
    std::string queryOnly; // the first option given that only a query takes
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        const std::string name = arg.substr(0, arg.find('='));
        std::string value;
        std::uint64_t number = 0;
        // --archive and --json suit every subcommand. Any other option, --csv included, is
        // remembered so that stats and import can refuse it by name once the subcommand is known.
        if (queryOnly.empty() && arg.rfind("-", 0) == 0 && name != "--archive" && name != "--json")
            queryOnly = name;
        if (arg == "--csv" || arg == "--json") {
            // The last format option given wins, and it also overrides a global --json placed
            // before the command word.
            o.format = arg == "--csv" ? Format::Csv : Format::Json;
            ++i;
            continue;
        }
        // The first bare word becomes the subcommand and later ones become files. The conditional
        // yields a reference to assign through, and emplace_back runs only when its side is
        // chosen.
        if (arg.rfind("-", 0) != 0) {
            (o.subcommand.empty() ? o.subcommand : o.files.emplace_back()) = arg;
            ++i;
            continue;
        }
        static constexpr const char* kValued[] = {"--archive", "--from", "--to",   "--category",
                                                  "--device",  "--user", "--event"};
        // Unknown names are turned away before a value is taken. The chain below relies on this:
        // its final else handles --event without testing for it.
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            return fail("unexpected option " + arg + " for archive");
        if (!TakeOptionValue(args, i, name, value, error))
            return fail(error);
        if (name == "--archive") {
            // An empty location means the default file to OpenArchive, so "--archive=" has to be
            // refused here or it would quietly use that file.
            if (value.empty())
                return fail("--archive needs a file or a postgresql:// address");
            o.archive = value;
        } else if (name == "--from" || name == "--to") {
            auto day = ParseDay(value);
            if (!day)
                return fail(name + " needs a date as YYYY-MM-DD, not " + value);
            // Whole UTC days around the local day, as the event list rounds its dates.
            if (name == "--from") {
                // With local time two hours ahead of UTC, --from 2024-05-10 starts at 22:00 UTC on
                // the 9th and is rounded down to 2024-05-09 00:00 UTC.
                o.query.from = FloorDay(LocalToUtcSeconds(*day));
            } else {
                // The last second of the local day is rounded down and one day added. Two hours
                // ahead of UTC, --to 2024-05-10 ends at 21:59:59 UTC and gives 2024-05-11 00:00
                // UTC.
                day->hour = 23, day->minute = 59, day->second = 59;
                o.query.to = FloorDay(LocalToUtcSeconds(*day)) + kDay;
            }
        } else if (name == "--category") {
            if (!ParseCategoryName(value, o.query.category))
                return fail("--category is all, network, authentication, door or enroll, not " +
                            value);
        } else if (name == "--device" || name == "--user") {
            // The bound passed here is the largest value of the 32-bit fields, which the narrowing
            // cast below depends on.
            if (!ParseArchiveNumber(value, 0xFFFFFFFFu, number))
                return fail(name + " needs a number (decimal, or hexadecimal with 0x), not " +
                            value);
            (name == "--device" ? o.query.terminal : o.query.user) =
                static_cast<std::uint32_t>(number);
        } else {
            if (!ParseArchiveNumber(value, 255, number))
                return fail("--event needs an event code from 0 to 255, not " + value);
            o.query.event = static_cast<std::uint8_t>(number);
        }
    }
    // A missing subcommand is still an empty string at this point and gets the same message as an
    // unknown one.
    if (o.subcommand != "query" && o.subcommand != "stats" && o.subcommand != "import")
        return fail("archive needs query, stats or import FILE.log...");
    if (o.subcommand != "query" && !queryOnly.empty())
        return fail(queryOnly + " belongs to archive query");
    // import needs at least one file, while query and stats accept none. The same condition then
    // picks the fitting message.
    if (o.subcommand == "import" ? o.files.empty() : !o.files.empty())
        return fail(o.subcommand == "import"
                        ? "archive import needs event-log files"
                        : "unexpected argument " + o.files[0] + " for archive");
    return true;
}

// Reads cells 0 to 4, so kEventColumnCount must be at least five. The widths only pad: a longer
// text is printed whole and pushes the rest of its row to the right.
void PrintTableRow(std::FILE* out, const std::array<std::string, kEventColumnCount>& cells) {
    std::fprintf(out, "%-19s  %-9s  %-39s  %-9s  %s\n", cells[0].c_str(), cells[1].c_str(),
                 cells[2].c_str(), cells[3].c_str(), cells[4].c_str());
}

// Counts first, then streams the rows window by window, so memory use follows kWindow and not the
// size of the result.
int RunQuery(CommandContext& context, LogArchive& archive, const ArchiveOptions& o) {
    std::uint64_t count = 0;
    if (const ArchiveStatus s = archive.CountRows(o.query, count); !s.Ok()) {
        std::fprintf(context.err, "orvane: %s\n", s.error.c_str());
        return kExitFailed;
    }
    // Goes to the error stream so that redirected CSV or JSON holds nothing but data.
    std::fprintf(context.err, "Archive(%llu records)\n", static_cast<unsigned long long>(count));
    std::FILE* out = context.out;
    if (o.format == Format::Table) {
        std::array<std::string, kEventColumnCount> captions;
        for (int c = 0; c < kEventColumnCount; ++c)
            captions[static_cast<std::size_t>(c)] =
                std::string(kEventColumns[static_cast<std::size_t>(c)].caption);
        PrintTableRow(out, captions);
    } else if (o.format == Format::Csv) {
        std::fputs(EventLogCsvHeader().c_str(), out);
    } else {
        // The outer JSON object is written by hand because building it as one document would hold
        // every row in memory. The text after the loop closes what is opened here.
        std::fprintf(out, "{\n  \"count\": %llu,\n  \"rows\": [",
                     static_cast<unsigned long long>(count));
    }
    std::vector<ArchiveRow> rows;
    std::uint64_t done = 0;
    // Rows archived after the count was taken are left for the next query.
    while (done < count) {
        // `done` serves as the offset and the size is capped by what is left. A count of 25000
        // gives fetches of 10000 at 0, 10000 at 10000 and 5000 at 20000.
        if (const ArchiveStatus s =
                archive.FetchRows(o.query, done, std::min(kWindow, count - done), rows);
            !s.Ok()) {
            std::fprintf(context.err, "orvane: %s\n", s.error.c_str());
            return kExitFailed;
        }
        // If fewer rows are found than were counted, `done` would stop growing and the loop would
        // never end without this exit.
        if (rows.empty())
            break;
        // CSV and JSON rows are gathered here and written once per window. Table rows are printed
        // directly, so for them the text stays empty.
        std::string text;
        for (const ArchiveRow& row : rows) {
            if (o.format == Format::Csv) {
                AppendEventLogCsvRecord(row.record, text);
                continue;
            }
            std::array<std::string, kEventColumnCount> cells;
            for (int c = 0; c < kEventColumnCount; ++c)
                cells[static_cast<std::size_t>(c)] = EventCellText(row.record, c);
            if (o.format == Format::Table) {
                PrintTableRow(out, cells);
                continue;
            }
            nlohmann::ordered_json j = EventJsonRow(row.record);
            j["terminal"] = row.terminal;
            // Only the very first row goes without a leading comma. `done` stays 0 throughout the
            // first window, so the row's address is compared as well to single out its first
            // element.
            text += (done == 0 && &row == &rows.front() ? "\n    " : ",\n    ") + j.dump();
        }
        std::fputs(text.c_str(), out);
        done += rows.size();
    }
    // With no rows the bracket closes at once, giving "rows": []. Otherwise it goes on a line of
    // its own.
    if (o.format == Format::Json)
        std::fputs(done == 0 ? "]\n}\n" : "\n  ]\n}\n", out);
    return kExitDone;
}

// Formats in UTC whatever the local zone, so 86400 gives "1970-01-02 00:00:00". A time that
// gmtime_r cannot represent is returned as its plain number of seconds.
std::string UtcText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return std::to_string(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

int RunStats(CommandContext& context, LogArchive& archive, const ArchiveOptions& o) {
    std::vector<TerminalSummary> terminals;
    if (const ArchiveStatus s = archive.Summaries(terminals); !s.Ok()) {
        std::fprintf(context.err, "orvane: %s\n", s.error.c_str());
        return kExitFailed;
    }
    if (o.format == Format::Json) {
        nlohmann::ordered_json doc;
        doc["archive"] = archive.Name();
        doc["terminals"] = nlohmann::ordered_json::array();
        for (const auto& t : terminals) {
            nlohmann::ordered_json j;
            j["deviceId"] = t.terminal.deviceId;
            j["deviceType"] = t.terminal.deviceType;
            j["product"] = t.terminal.product;
            j["address"] = t.terminal.address;
            j["records"] = t.records;
            // A terminal without a first or last record time gets null here and an empty cell in
            // the table.
            j["first"] = t.firstTime ? nlohmann::ordered_json(UtcText(*t.firstTime)) : nullptr;
            j["last"] = t.lastTime ? nlohmann::ordered_json(UtcText(*t.lastTime)) : nullptr;
            j["firstCollected"] = UtcText(t.firstCollected);
            j["lastCollected"] = UtcText(t.lastCollected);
            doc["terminals"].push_back(j);
        }
        std::fprintf(context.out, "%s\n", doc.dump(2).c_str());
        return kExitDone;
    }
    // Shared by the caption and the rows so that the columns line up. Numbers are turned into
    // strings first, because every field in it is a string.
    constexpr const char* kRow = "%-10s  %-24s  %-21s  %9s  %-19s  %-19s  %s\n";
    std::fprintf(context.out, kRow, "ID", "Product", "Address", "Records", "First", "Last",
                 "Last collected");
    for (const auto& t : terminals) {
        // The temporary strings live until the end of this full expression, so their c_str()
        // pointers are valid during the call. The product name is escaped because it goes to a
        // terminal, whereas the JSON output has its own escaping.
        std::fprintf(
            context.out, kRow, std::to_string(t.terminal.deviceId).c_str(),
            EscapeTerminalText(t.terminal.product).c_str(), t.terminal.address.c_str(),
            std::to_string(t.records).c_str(), t.firstTime ? UtcText(*t.firstTime).c_str() : "",
            t.lastTime ? UtcText(*t.lastTime).c_str() : "", UtcText(t.lastCollected).c_str());
    }
    return kExitDone;
}

// Handles each file on its own: a failure is printed and remembered in `status`, and the loop goes
// on, so later files are still imported.
int RunImport(CommandContext& context, LogArchive& archive, const ArchiveOptions& o) {
    int status = kExitDone;
    for (const std::string& file : o.files) {
        DeviceInfo log;
        if (const int rc = LoadEventLogFile(file, log); rc != 0) {
            std::fprintf(context.err, "orvane: %s: %s\n", file.c_str(),
                         WithReason(FormatText(kMsgCannotLoadLogFile, rc)).c_str());
            status = kExitFailed;
            continue;
        }
        ArchiveRead read;
        read.terminal.deviceId = log.deviceId;
        read.terminal.deviceType = log.deviceType;
        read.terminal.product = ProductText(log);
        read.terminal.address = FormatIpv4(log.ipAddress) + ":" + std::to_string(log.port);
        // This is a view into `log`, not a copy, so `log` must outlive the AddRead call. The
        // length is records times the record size of this device type, and first() requires that
        // it not exceed the buffer.
        read.records = std::span<const std::uint8_t>(log.logRecords)
                           .first(HeldRecordCount(log) * EventRecordSize(log.deviceType));
        // The moment of the import, not the time the file was saved or its events took place.
        read.collectedAt = static_cast<std::int64_t>(std::time(nullptr));
        MergeCounts counts;
        if (const ArchiveStatus s = archive.AddRead(read, counts); !s.Ok()) {
            std::fprintf(context.err, "orvane: %s: %s\n", file.c_str(), s.error.c_str());
            status = kExitFailed;
            continue;
        }
        std::fprintf(context.out, "%s  %u  %llu read  %llu new\n", file.c_str(), log.deviceId,
                     static_cast<unsigned long long>(counts.read),
                     static_cast<unsigned long long>(counts.added));
    }
    return status;
}

} // namespace

// Parses everything before opening the archive, so bad usage never touches the store. The last
// return needs no test because the parser lets only three subcommands through.
int RunArchive(CommandContext& context) {
    ArchiveOptions o;
    if (!ParseArchiveOptions(context, o))
        return kExitUsage;
    auto archive = OpenArchive(context, o.archive);
    if (!archive)
        return kExitFailed;
    if (o.subcommand == "query")
        return RunQuery(context, *archive, o);
    if (o.subcommand == "stats")
        return RunStats(context, *archive, o);
    return RunImport(context, *archive, o);
}

} // namespace orvane::cli

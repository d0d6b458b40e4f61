// `orvane archive` through the program's own entry: event-log files imported once, queried as
// the event list shows them, and stores that cannot serve refused with one line, untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/commands.h"
#include "support/captured_stream.h"
#include "support/event_records.h"
#include "support/temp_folder.h"

namespace orvane::cli {
namespace {

using test::Bytes;

// Builds small event-log files byte by byte, runs the command line inside the test process and
// compares its exit status and both output streams with exact text. LogFile makes the input, and
// Run gives every call a fresh, empty device list, so the archive file in the fixture's folder is
// what carries state from one run to the next. The tests therefore depend on call order: an import
// comes before the queries that read it, and a store is created before it is made read-only.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// An event-log file: the entry's ID, type and count, the byte sum, the records.
Bytes LogFile(std::uint32_t id, std::int32_t type, const Bytes& records, std::size_t size) {
    Bytes file(228, 0);
    test::Put32(file, 4, id);
    test::Put32(file, 8, static_cast<std::uint32_t>(type));
    // The count is derived, so the records must be a whole number of `size`-byte units: 72 bytes
    // at 24 each give 3.
    test::Put32(file, 148, static_cast<std::uint32_t>(records.size() / size));
    // Only the record bytes are summed, not the 228 bytes before them, so changing one record byte
    // afterwards makes the stored sum wrong.
    std::uint32_t sum = 0;
    for (const auto b : records)
        sum += b;
    test::Put32(file, 224, sum);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

// Sorting lets two listings be compared whatever their row order, while repeated lines stay and
// still have to match in number.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CliArchiveTest : public testing::Test {
protected:
    Result Run(std::vector<std::string> args) {
        // Inserted at the front because it is a global option and has to precede the command word;
        // without the variable the arguments go through unchanged.
        if (const char* source = std::getenv("ORVANE_SOURCE_DIR"))
            args.insert(args.begin(), {"--link-config", std::string(source) + "/config/link.conf"});
        test::CapturedStream out(std::tmpfile()), err(std::tmpfile());
        CDeviceList list;
        const int status = RunCli(args, list, out.get(), err.get());
        return {status, test::ReadAll(out.get()), test::ReadAll(err.get())};
    }

    test::TempFolder folder;
    // Initialised from `folder`, so it must stay declared after it.
    std::string archive = (folder / "a.sqlite").string();
    // Expected times are written as UTC text, so the zone is pinned for the life of each test.
    test::ZoneGuard utc{"UTC0"};
};

TEST_F(CliArchiveTest, ImportedFilesQueryAsTheirOwnRows) {
    const auto door = (folder / "door.log").string();
    const auto hall = (folder / "hall.log").string();
    const auto bad = (folder / "bad.log").string();
    // Two of the three records are identical on purpose: both must count as new, so repeats within
    // one file are not merged.
    test::WriteBytes(door, LogFile(701, 4,
                                   test::EventLogBytes(24, {{.code = 130, .time = 300, .user = 1},
                                                            {.code = 39, .time = 100, .user = 2},
                                                            {.code = 39, .time = 100, .user = 2}}),
                                   24));
    test::WriteBytes(hall,
                     LogFile(702, 1, test::EventLogBytes(16, {{.code = 211, .time = 200}}), 16));
    Bytes broken = LogFile(703, 1, test::EventLogBytes(16, {{.code = 1}}), 16);
    // Flips one bit in the last record after the sum was stored, which yields the -205 expected
    // below.
    broken.back() ^= 1;
    test::WriteBytes(bad, broken);

    // The bad file stands between the good ones to show that the import carries on past it, yet
    // still ends with status 1.
    const auto import = Run({"archive", "import", door, bad, hall, "--archive", archive});
    EXPECT_EQ(import.status, 1);
    EXPECT_EQ(import.out, door + "  701  3 read  3 new\n" + hall + "  702  1 read  1 new\n");
    EXPECT_EQ(import.err, "orvane: " + bad + ": Cannot load the log file: -205 (" +
                              std::string(ResultText(-205)) + ")\n");
    // The same file again adds nothing, even though it holds two equal records.
    const auto again = Run({"archive", "import", door, "--archive", archive});
    EXPECT_EQ(again.out, door + "  701  3 read  0 new\n");

    std::string shown;
    for (const auto& file : {door, hall}) {
        // The list's start picker begins at 2000; these records are older.
        const auto show = Run({"log", "show", file, "--csv", "--from", "1970-01-01"});
        ASSERT_EQ(show.status, 0) << show.err;
        // Drops each listing's CSV header line so that only rows are joined.
        shown += show.out.substr(show.out.find('\n') + 1);
    }
    const auto query = Run({"archive", "query", "--csv", "--archive", archive});
    ASSERT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.err, "Archive(4 records)\n");
    const std::string rows = query.out.substr(query.out.find('\n') + 1);
    EXPECT_EQ(SortedLines(rows), SortedLines(shown));
    // The earliest record has time 100, which is 1 minute 40 seconds after the epoch; 19 is the
    // length of that date and time.
    EXPECT_EQ(rows.substr(0, 19), "1970-01-01 00:01:40"); // time order across the files

    // Of the four records only hall's code 211 is in this category; its time of 200 seconds shows
    // as 00:03:20.
    const auto json =
        Run({"--json", "archive", "query", "--category", "network", "--archive", archive});
    EXPECT_EQ(json.out, "{\n  \"count\": 1,\n  \"rows\": [\n    {\"date\":\"1970-01-01 "
                        "00:03:20\",\"deviceId\":null,\"deviceIdText\":\"\","
                        "\"event\":\"Socket Connected\","
                        "\"eventCode\":211,\"taEvent\":\"\",\"userId\":\"0\",\"terminal\":702}"
                        "\n  ]\n}\n");
}

TEST_F(CliArchiveTest, AStoreThatCannotServeIsOneLineAndUntouched) {
    const auto junk = (folder / "junk.sqlite").string();
    test::WriteBytes(junk, Bytes(2048, 'x'));
    // Running stats on a path that does not exist yet creates the store, whose bytes are then kept
    // for the comparison at the end.
    ASSERT_EQ(Run({"archive", "stats", "--archive", archive}).status, 0);
    const Bytes made = test::ReadBytes(archive);
    std::filesystem::permissions(archive, std::filesystem::perms::owner_read);
    // The log file named in the import case is never created, so the expected line also shows that
    // the archive is refused before the log is read. In the last case the echoed address must come
    // back without its password.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"archive", "stats", "--archive", junk},
         "orvane: archive " + junk + ": file is not a database\n"},
        {{"archive", "import", (folder / "x.log").string(), "--archive", archive},
         "orvane: archive " + archive + ": the file is read-only\n"},
        {{"archive", "query", "--archive", "postgresql://tech:pw@db/site"},
         "orvane: archive postgresql://tech@db/site: the address holds a password; keep it in "
         "~/.pgpass, PGPASSFILE or PGPASSWORD instead\n"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(test::ReadBytes(junk), Bytes(2048, 'x'));
    EXPECT_EQ(test::ReadBytes(archive), made);
    // The two are the junk file and the archive.
    EXPECT_EQ(folder.Files().size(), 2u); // no journal beside them
}

} // namespace
} // namespace orvane::cli

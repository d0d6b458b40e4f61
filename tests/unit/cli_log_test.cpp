// `orvane log show` on files built in the test (no network): the rows as a table, CSV and
// JSON, the filter options, and the messages and exit status of every failure.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "support/captured_stream.h"
#include "support/event_records.h"
#include "support/temp_folder.h"

namespace orvane::cli {
namespace {

using test::Bytes;
using test::EventSpec;

// The unnamed namespace keeps this type local to its source file, so test files can each define a
// `Result` of their own.
struct Result {
    int status;
    std::string out;
    std::string err;
};

constexpr std::uint32_t kMar10 = 1710028800; // 2024-03-10 00:00:00 UTC

// Each record covers its own cases. 0x2bd is 701, the ID the test file carries, and attendance
// 0xFFFF prints as an empty T&A column. Device 0 prints as no device, while user 0 still prints as
// 0. The last event falls exactly on the midnight that starts 13 March, which is what the `--to`
// checks depend on.
const std::vector<EventSpec> kEvents = {
    {.code = 130, .attendance = 0xFFFF, .time = kMar10 + 60, .user = 0x1234, .device = 0x2bd},
    {.code = 23, .attendance = 2, .time = kMar10 + 120, .user = 0, .device = 0},
    {.code = 210, .attendance = 0xFFFF, .time = kMar10 + 86400 * 3, .user = 9, .device = 1},
};

// An event-log file laid out by hand: the entry's ID (4), type (8) and count (148), the byte
// sum at 224, the records from 228.
Bytes LogFile(std::uint32_t id, std::int32_t type, const Bytes& records, std::int32_t count) {
    // The 228 header bytes start as zero, so a header field that is not set below reads as 0.
    Bytes file(228, 0);
    test::Put32(file, 4, id);
    test::Put32(file, 8, static_cast<std::uint32_t>(type));
    test::Put32(file, 148, static_cast<std::uint32_t>(count));
    // The sum runs over the record bytes alone, not the header. It has to match them, or the load
    // ends with -205, as the altered file shows further down.
    std::uint32_t sum = 0;
    for (const auto b : records)
        sum += b;
    test::Put32(file, 224, sum);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

// Each test gets a fresh fixture, and so its own folder and its own copy of the log file.
class CliLogTest : public testing::Test {
protected:
    void SetUp() override {
        // The last argument, 3, is the length of `kEvents` written by hand, so an event added
        // there needs a new count here.
        test::WriteBytes(file, LogFile(701, 4, test::EventLogBytes(24, kEvents), 3));
    }

    // Global options stand before the command, so the link settings go in front of the caller's
    // arguments. They are added only when ORVANE_SOURCE_DIR is set. `args` is a copy, which leaves
    // the caller's vector as it was.
    Result Run(std::vector<std::string> args) {
        if (const char* source = std::getenv("ORVANE_SOURCE_DIR"))
            args.insert(args.begin(), {"--link-config", std::string(source) + "/config/link.conf"});
        std::unique_ptr<std::FILE, test::FileClose> out(std::tmpfile()), err(std::tmpfile());
        CDeviceList list;
        const int status = RunCli(args, list, out.get(), err.get());
        return {status, test::ReadAll(out.get()), test::ReadAll(err.get())};
    }

    // Must stay declared before `file`, whose initializer uses the folder; members are built in
    // the order of their declaration.
    test::TempFolder folder;
    std::string file = (folder / "x.log").string();
    // The expected dates are in UTC. In another zone the printed times would shift, and so would
    // the days that `--to` selects.
    test::ZoneGuard utc{"UTC0"};
};

TEST_F(CliLogTest, ShowPrintsTheRowsInEachForm) {
    const auto table = Run({"log", "show", file});
    ASSERT_EQ(table.status, 0) << table.err;
    // The heading goes to the error stream, which leaves nothing but the table on standard output.
    EXPECT_EQ(table.err, "Device 701(3 records)\n");
    EXPECT_EQ(table.out,
              "Date                 Device ID  Event                                    T&A Event  "
              "User ID\n"
              "2024-03-10 00:01:00  2bd        Door Opened                                         "
              "1234\n"
              "2024-03-10 00:02:00             Enroll Success                           2          "
              "0\n"
              "2024-03-13 00:00:00  1          Time Change                                         "
              "9\n");

    // Of the three events only code 23 belongs to `enroll`. The CSV has one column more than the
    // table, the event code, and ends its lines with CR LF.
    const auto csv = Run({"log", "show", file, "--csv", "--category", "enroll"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "Date,Device ID,Event,T&A Event,User ID,Event Code\r\n"
                       "2024-03-10 00:02:00,,Enroll Success,2,0,23\r\n");

    // The end bound is inclusive: to the 12th takes the 13th's midnight, to the 11th does not.
    const auto twelfth = Run({"--json", "log", "show", file, "--to", "2024-03-12"});
    ASSERT_EQ(twelfth.status, 0) << twelfth.err;
    EXPECT_EQ(nlohmann::json::parse(twelfth.out)["rows"].size(), 3u);
    const auto json = Run({"--json", "log", "show", file, "--to", "2024-03-11"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["deviceId"], 701);
    // The count is that of the file, not of the rows left by the filter: 3 here, although `--to`
    // lets only 2 rows through.
    EXPECT_EQ(doc["count"], 3);
    // Stops the test on a wrong size, because the checks below index into the rows.
    ASSERT_EQ(doc["rows"].size(), 2u);
    // The device ID is a number; the list's hexadecimal text rides along, and a record of no
    // device has null.
    EXPECT_EQ(doc["rows"][0], (nlohmann::json{{"date", "2024-03-10 00:01:00"},
                                              {"deviceId", 701},
                                              {"deviceIdText", "2bd"},
                                              {"event", "Door Opened"},
                                              {"eventCode", 130},
                                              {"taEvent", ""},
                                              {"userId", "1234"}}));
    EXPECT_TRUE(doc["rows"][1]["deviceId"].is_null());
    EXPECT_EQ(doc["rows"][1]["deviceIdText"], "");
}

TEST_F(CliLogTest, FailuresGiveTheMessageAndStatus) {
    Bytes cut = test::ReadBytes(file);
    // 250 bytes leave the 228 of the header and 22 of record data, less than the three records the
    // header announces, so the load gives -204.
    cut.resize(250);
    test::WriteBytes(folder / "cut.log", cut);
    Bytes altered = test::ReadBytes(file);
    // Flipping the top bit of one record byte moves the byte sum by 128 and leaves the length
    // alone, so only the sum can give the file away.
    altered[240] ^= 0x80;
    test::WriteBytes(folder / "altered.log", altered);
    const struct {
        std::vector<std::string> args;
        // 1 when the file cannot be loaded, 2 when the command line itself is wrong, which
        // includes a date missing from the calendar such as 2024-02-30.
        int status;
        std::string err; // the start of the error output
    } kCases[] = {
        {{"log", "show", (folder / "none.log").string()},
         1,
         "Cannot load the log file " + (folder / "none.log").string() +
             ": -202 (the file cannot be opened or created)"},
        {{"log", "show", (folder / "cut.log").string()},
         1,
         "Cannot load the log file " + (folder / "cut.log").string() + ": -204"},
        {{"log", "show", (folder / "altered.log").string()},
         1,
         "Cannot load the log file " + (folder / "altered.log").string() + ": -205"},
        {{"log", "show"}, 2, "orvane: log show needs an event-log file"},
        {{"log"}, 2, "orvane: log needs read ID or show FILE"},
        {{"log", "list"}, 2, "orvane: unknown sub-command 'list' for log"},
        {{"log", "reed", "1"},
         2,
         "orvane: unknown sub-command 'reed' for log; did you mean 'read'? See 'orvane log "
         "--help'."},
        {{"log", "read", "x1"}, 2, "orvane: x1 is not a device ID"},
        {{"log", "show", file, "--from", "2024-02-30"}, 2, "orvane: --from needs a date"},
        {{"log", "show", file, "--to", "24-01-01"}, 2, "orvane: --to needs a date"},
        {{"log", "show", file, "--category", "doors"}, 2, "orvane: --category is all"},
        {{"log", "show", file, "--out", "y.log"}, 2, "orvane: --out belongs to log read"},
        {{"log", "show", file, "--from"}, 2, "orvane: --from needs a value"},
    };
    for (const auto& c : kCases) {
        // The row with `log` alone has no second argument, so `args[1]` may be read only after the
        // size check.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.args.back() : "log");
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        // Only the start is compared, so rows may leave out the end of a message; both texts are
        // printed when they differ.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.err << "\n" << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace orvane::cli

// `orvane watch` without a network: the values its options refuse (before anything is sent),
// and the JSON object of each kind of event.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/watch_output.h"
#include "support/captured_stream.h"

namespace orvane::cli {
namespace {

// Every row goes through RunCli with real arguments, so the refusal is tested together with its
// exit code and its stream. The numeric rows sit just outside the accepted ranges (4 and 86401 for
// 5 to 86400, 0 and -1 for 1 to 9999), in both the two-argument and the `=` form.
TEST(CliWatch, RefusesBadValuesAsUsage) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"--interval", "4"}, "orvane: --interval needs a number of seconds from 5 to 86400"},
        {{"--interval=86401"}, "orvane: --interval needs a number of seconds from 5 to 86400"},
        {{"--interval", "ten"}, "orvane: --interval needs a number of seconds from 5 to 86400"},
        {{"--interval"}, "orvane: --interval needs a value"},
        {{"--offline-after", "0"}, "orvane: --offline-after needs a number from 1 to 9999"},
        {{"--offline-after=-1"}, "orvane: --offline-after needs a number from 1 to 9999"},
        {{"now"}, "orvane: watch: unknown argument now"},
    };
    for (const auto& row : rows) {
        // ORVANE_SOURCE_DIR must be set when the test runs, because a std::string cannot be built
        // from a null pointer.
        std::vector<std::string> argv = {
            "--link-config", std::string(std::getenv("ORVANE_SOURCE_DIR")) + "/config/link.conf",
            "watch"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        test::CapturedStream out(std::tmpfile()), err(std::tmpfile());
        CDeviceList list;
        EXPECT_EQ(RunCli(argv, list, out.get(), err.get()), kExitUsage) << row.message;
        // rfind with start position 0 can match only at the beginning, so this is a prefix test:
        // text after the message is allowed, text before it is not.
        EXPECT_EQ(test::ReadAll(err.get()).rfind(row.message, 0), 0u) << test::ReadAll(err.get());
        EXPECT_EQ(test::ReadAll(out.get()), "");
    }
}

TEST(CliWatch, EventObjects) {
    // The expected times carry a +00:00 offset, so the zone is fixed first; tzset makes the C
    // library take up the new value. The setting stays in force for the rest of the process.
    setenv("TZ", "UTC0", 1);
    tzset();
    const WallTime at = WallTime(std::chrono::seconds(1'797'000'000));
    WatchEvent conflict;
    conflict.kind = WatchEventKind::AddressConflict;
    conflict.deviceId = 7;
    conflict.time = at;
    // inet_addr gives network byte order, so the address bytes lie in memory in the order they are
    // written.
    conflict.address = inet_addr("198.18.0.7");
    conflict.deviceIds = {7, 9};
    EXPECT_EQ(WatchEventJson(conflict, nullptr).dump(),
              R"({"event":"address-conflict","deviceId":7,"time":"2026-12-11T14:40:00+00:00",)"
              R"("address":"198.18.0.7","deviceIds":[7,9]})");

    // A listed terminal that never answered: no last seen.
    WatchEvent offline;
    offline.kind = WatchEventKind::Offline;
    offline.deviceId = 8;
    offline.time = at;
    offline.offlineSince = at - std::chrono::seconds(20);
    WatchedDevice never;
    never.deviceId = 8;
    EXPECT_EQ(WatchEventJson(offline, &never).dump(),
              R"({"event":"offline","deviceId":8,"time":"2026-12-11T14:40:00+00:00",)"
              R"("address":"0.0.0.0","offlineSince":"2026-12-11T14:39:40+00:00","lastSeen":null})");

    // A value not read before is null.
    WatchEvent changed;
    changed.kind = WatchEventKind::Changed;
    changed.deviceId = 9;
    changed.time = at;
    // The second string, the label, does not appear in the JSON; the empty third one is the old
    // value and comes out as null.
    changed.changes = {{"serverPort", "Server Port No", "", "7005"}};
    EXPECT_EQ(WatchEventJson(changed, nullptr)["changes"].dump(),
              R"([{"field":"serverPort","old":null,"new":"7005"}])");
}

} // namespace
} // namespace orvane::cli

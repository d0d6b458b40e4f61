// The result lines a network test adds to the output list after each run, and the verdict per
// device: which runs count as passed.

#include <gtest/gtest.h>

#include "troubleshoot/run_result_lines.h"

namespace orvane {
namespace {

// Fills the ping statistics and leaves the step list empty, the reverse of Steps. k is the run
// number that the verdict prints after the test's name, as in "Ping Test 1".
RunSummary Ping(std::uint32_t sent, std::uint32_t received, int k = 1) {
    RunSummary run{"Ping Test", k, PingStats(2000), {}};
    run.ping->sent = sent;
    run.ping->received = received;
    return run;
}

RunSummary Steps(const char* test, std::vector<StepCount> steps, int k = 1) {
    return RunSummary{test, k, std::nullopt, std::move(steps)};
}

// A step carries only its tries and successes, so Failure is the difference: 10 tries with 0
// successes read Failure = 10. Loss is the share of requests without an answer: 4 sent and 3
// received give 25%. A pass needs something to have been tried: a ping with 0 sent shows 0% loss
// yet fails, and steps that all have 0 tries give no lines and fail as well.
TEST(RunResultLines, OneLinePerCountedStep) {
    const struct {
        const char* why;
        RunSummary run;
        std::vector<std::string> lines;
        bool passed;
    } rows[] = {
        {"all answered", Ping(4, 4), {"    Ping: 4 sent, 4 received, 0% loss"}, true},
        {"one lost", Ping(4, 3), {"    Ping: 4 sent, 3 received, 25% loss"}, false},
        {"stopped before a request", Ping(0, 0), {"    Ping: 0 sent, 0 received, 0% loss"}, false},
        {"a healthy connection run",
         Steps("Connection Test",
               {{"Connection", 10, 10}, {"Check Status", 100, 100}, {"Read Log Cache", 100, 100}}),
         {"    Connection: Try = 10, Success = 10, Failure = 0",
          "    Check Status: Try = 100, Success = 100, Failure = 0",
          "    Read Log Cache: Try = 100, Success = 100, Failure = 0"},
         true},
        // A step never tried has no line, as in the log's statistics.
        {"a refused configuration read",
         Steps("Data Test", {{"Connection", 1, 1},
                             {"Read Log", 10, 10},
                             {"Read Config", 10, 0},
                             {"Write Config", 0, 0}}),
         {"    Connection: Try = 1, Success = 1, Failure = 0",
          "    Read Log: Try = 10, Success = 10, Failure = 0",
          "    Read Config: Try = 10, Success = 0, Failure = 10"},
         false},
        {"a slave whose parent is unknown",
         Steps("Connection Test", {{"Connection", 0, 0}, {"Check Status", 0, 0}}),
         {},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(RunResultLines(row.run), row.lines);
        EXPECT_EQ(RunPassed(row.run), row.passed);
    }
}

TEST(RunResultLines, VerdictNamesTheRunsThatFailed) {
    const RunSummary healthy = Steps("Connection Test", {{"Connection", 4, 4}});
    EXPECT_EQ(DeviceVerdictLine(401004, "198.18.4.4", {Ping(4, 4), healthy}),
              "Device 401004(198.18.4.4): passed");
    // Failed runs are named in list order with their run number. Ping Test 2 and the healthy run
    // passed and are left out.
    EXPECT_EQ(DeviceVerdictLine(
                  401099, "198.18.4.99",
                  {Ping(4, 0), Ping(4, 4, 2), healthy, Steps("Data Test", {{"Connection", 1, 0}})}),
              "Device 401099(198.18.4.99): failed (Ping Test 1, Data Test 1)");
    // An empty run list has a verdict of its own, neither passed nor failed. The id is above
    // 2147483647, so it would come out negative if it were printed as a signed 32-bit integer.
    EXPECT_EQ(DeviceVerdictLine(3000000000u, "198.18.4.5", {}),
              "Device 3000000000(198.18.4.5): not tested");
}

} // namespace
} // namespace orvane

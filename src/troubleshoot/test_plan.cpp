/*
 * Turns the options into a plan by copying one row of a fixed table into the sections that were
 * chosen. A section that was not chosen keeps a run count of 0, and entries beyond a count stay
 * zeroed.
 */
#include "troubleshoot/test_plan.h"

namespace orvane {
namespace {

constexpr std::int32_t kPingTimeoutMs = 2000;
constexpr std::int32_t kPingIntervalMs = 200;
constexpr std::int32_t kDelayPerOperationMs = 100;
constexpr std::int32_t kDelayPerConnectionMs = 1000;

struct LevelRow {
    int pingRuns;
    std::array<PingRun, 2> ping; // times, data size
    std::int32_t connections, connectionOperations;
    std::int32_t dataConnections, dataOperations;
};

// The index is the test level. Row 1 reads: one ping run of 10 requests with 512 bytes, 10
// connections of 10 operations, and 4 data connections of 10 operations.
constexpr std::array<LevelRow, 4> kLevels = {{
    {1, {{{4, 32}, {}}}, 4, 1, 1, 10},
    {1, {{{10, 512}, {}}}, 10, 10, 4, 10},
    {1, {{{1000, 1024}, {}}}, 100, 10, 10, 100},
    {2, {{{10000, 32}, {10000, 1024}}}, 1000, 100, 100, 1000},
}};

} // namespace

TestPlan BuildTestPlan(const TestOptions& options) {
    TestPlan plan;
    // Checked before it is used as an index, so -1 or 7 reads row 1 and not past the table.
    const int level = options.testLevel >= 0 && options.testLevel <= 3 ? options.testLevel : 1;
    const LevelRow& row = kLevels[static_cast<std::size_t>(level)];
    if (options.allItems || options.ping) {
        plan.pingRunCount = row.pingRuns;
        for (int k = 0; k < row.pingRuns; ++k) {
            PingRun& run = plan.pingRuns[static_cast<std::size_t>(k)];
            // This replaces the whole entry, and the table leaves the time-out and interval at 0,
            // so both must be set after it.
            run = row.ping[static_cast<std::size_t>(k)];
            run.timeoutMs = kPingTimeoutMs;
            run.intervalMs = kPingIntervalMs;
        }
    }
    if (options.allItems || options.connection) {
        plan.connectionRunCount = 1;
        // Values go by position, so they must follow the field order of ConnectionRun; the two
        // flags are checkStatus and readLogCache.
        plan.connectionRuns[0] = {row.connections,      row.connectionOperations, true, true,
                                  kDelayPerOperationMs, kDelayPerConnectionMs};
    }
    if (options.allItems || options.data) {
        plan.dataRunCount = 1;
        plan.dataRuns[0] = {row.dataConnections,  row.dataOperations,   true, true, true,
                            kDelayPerOperationMs, kDelayPerConnectionMs};
    }
    return plan;
}

} // namespace orvane

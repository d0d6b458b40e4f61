#pragma once
// The network test's plan: how many runs of each kind, and the counts and pauses of each run,
// by test level.

#include <array>
#include <cstdint>

#include "troubleshoot/options.h"

namespace orvane {

inline constexpr int kMaxRunsPerSection = 4;

struct PingRun {
    std::int32_t times = 0;
    std::int32_t dataSize = 0;
    std::int32_t timeoutMs = 0;
    std::int32_t intervalMs = 0;
};

struct ConnectionRun {
    std::int32_t connections = 0;
    std::int32_t operations = 0;
    bool checkStatus = false;
    bool readLogCache = false;
    std::int32_t delayPerOperationMs = 0;
    std::int32_t delayPerConnectionMs = 0;
};

struct DataRun {
    std::int32_t connections = 0;
    std::int32_t operations = 0;
    bool readLog = false;
    bool readConfig = false;
    bool writeConfig = false;
    std::int32_t delayPerOperationMs = 0;
    std::int32_t delayPerConnectionMs = 0;
};

struct TestPlan {
    std::int32_t pingRunCount = 0;
    std::array<PingRun, kMaxRunsPerSection> pingRuns{};
    std::int32_t connectionRunCount = 0;
    std::array<ConnectionRun, kMaxRunsPerSection> connectionRuns{};
    std::int32_t dataRunCount = 0;
    std::array<DataRun, kMaxRunsPerSection> dataRuns{};
};

// The plan of the options' level (0..3, any other value counts as 1) for the chosen items.
TestPlan BuildTestPlan(const TestOptions& options);

} // namespace orvane

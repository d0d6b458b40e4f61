#pragma once
// The three kinds of run of the network test: ping runs, connection runs (status checks and
// log-cache reads) and data runs (event-log reads and output-configuration read/write
// cycles). Each writes its transcript to the test log and status line 2, and ends with its
// statistics and the elapsed whole seconds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/worker_host.h"
#include "registry/device_info.h"
#include "troubleshoot/echo.h"
#include "troubleshoot/ping_stats.h"
#include "troubleshoot/test_log.h"
#include "troubleshoot/test_plan.h"

namespace orvane {

inline constexpr std::size_t kTestPingReplyBufferSize = 2048;
inline constexpr std::size_t kLogCacheBufferSize = 3072;
inline constexpr std::size_t kEventBufferSize = 528000;

// The try and success counts of one kind of step.
struct StepCount {
    const char* name = "";
    std::int32_t tries = 0;
    std::int32_t successes = 0;
};

// What a run counted, for a summary.
struct RunSummary {
    std::string test; // "Ping Test", "Connection Test", "Data Test"
    int run = 0;
    std::optional<PingStats> ping;
    std::vector<StepCount> steps; // in the order of the statistics lines
};

// The address and port a connection or data run connects to: the device's own, or its main
// device's for a slave. Nullopt when the main device of a slave is not known.
struct RunTarget {
    std::uint32_t ipAddress = 0; // network order
    std::int32_t port = 0;
};

// What a connection or data run needs besides its plan element.
struct RunContext {
    WorkerHost& host;
    TestLog& log;
    const Clock& clock;
    std::string localAddress;
};

RunSummary RunTestPing(EchoSender& echo, std::uint32_t address, const PingRun& run,
                       const RunContext& context);

// `target` is empty when a slave's main device is not known.
RunSummary RunConnectionTest(const DeviceInfo& device, const std::optional<RunTarget>& target,
                             const ConnectionRun& run, const RunContext& context);
RunSummary RunDataTest(const DeviceInfo& device, const std::optional<RunTarget>& target,
                       const DataRun& run, const RunContext& context);

} // namespace orvane

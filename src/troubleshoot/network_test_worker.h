#pragma once
// The network test: per selected device its ping, connection and data runs as the plan of the
// chosen level says, with a ".test" log, the run headers in the output list, and optionally a
// capture of the devices' traffic beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/worker_host.h"
#include "link/capture/capture_library.h"
#include "registry/device_list.h"
#include "registry/device_selection.h"
#include "troubleshoot/capture_workers.h"
#include "troubleshoot/options.h"
#include "troubleshoot/ping_worker.h"
#include "troubleshoot/test_runs.h"

namespace orvane {

// What a test is started with; the worker keeps its own copy.
struct NetworkTestSetup {
    TestOptions options;
    DeviceSelection selection;
    std::string localAddress;
    CaptureLibrary* captureLibrary = nullptr; // loaded by the test capture; null: not available
    EchoOpener openEcho;
    const Clock* clock = &RealClock();
};

struct DeviceTestSummary {
    std::uint32_t deviceId = 0;
    std::string address;
    std::vector<RunSummary> runs;
};

struct NetworkTestResult {
    bool ended = false; // a message ended the test before or during its runs
    std::vector<DeviceTestSummary> devices;
    std::optional<CaptureSummary> capture;
};

// "[%d/%d] Device %d(%s): %s %d".
std::string RunHeader(int index, int count, const DeviceInfo& device, const char* test, int run);

NetworkTestResult NetworkTestWorker(WorkerHost& host, const CDeviceList& list,
                                    NetworkTestSetup setup);

} // namespace orvane

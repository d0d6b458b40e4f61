#pragma once
// The Ping command: ICMP echo requests to every checked terminal, one after the other, with a
// console-style transcript in the output list and a statistics block per device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/worker_host.h"
#include "registry/device_list.h"
#include "registry/device_selection.h"
#include "troubleshoot/echo.h"
#include "troubleshoot/options.h"
#include "troubleshoot/ping_stats.h"

namespace orvane {

inline constexpr std::size_t kPingReplyBufferSize = 4096;
inline constexpr std::uint32_t kPingUntilStop = 2147483647; // what times 0 stands for

// One pinged device's outcome, for a summary.
struct PingSummary {
    std::uint32_t deviceId = 0;
    std::string address;
    PingStats stats;
};

// Pings one device: its lines go to the output list, status lines 2 and 3 show progress.
// Nothing (a summary-less false) when the list does not know the ID ("Invalid device Info").
bool PingDevice(WorkerHost& host, EchoSender& echo, const CDeviceList& list, std::uint32_t deviceId,
                const PingOptions& options, const Clock& clock, PingSummary& summary);

using EchoOpener = std::function<std::unique_ptr<EchoSender>()>;

// The worker: the checked terminals of `selection` in tree order (slaves are never pinged),
// the stop request seen before every device and every request. Returns what was pinged.
std::vector<PingSummary> PingWorker(WorkerHost& host, const EchoOpener& openEcho,
                                    const CDeviceList& list, const DeviceSelection& selection,
                                    const PingOptions& options, const Clock& clock = RealClock());

} // namespace orvane

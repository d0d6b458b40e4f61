#pragma once
// Applying one device's settings to others: the devices offered as targets, in the two groups
// of the dialog's tree, and the worker that applies the settings to the checked ones.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/worker_host.h"
#include "discovery/apply_to_device.h"
#include "registry/device_tree.h"

namespace orvane {

inline constexpr std::string_view kNoApplyOptionMessage =
    "Please select the configurations to be applied!";

// "Apply Settings of Device %u to Others"
std::string ApplyCaption(std::uint32_t sourceId);

// The targets on offer, in the device tree's order: every listed main device except the source
// and the devices whose configuration could not be read, under "Connectable" when its status is
// clear, else under "Unconnectable"; with each its RS485 slaves except the source.
DeviceTree BuildApplyTree(const CDeviceList& list, std::uint32_t sourceId);

// What became of one target.
struct ApplyOutcome {
    std::uint32_t deviceId = 0;
    ApplyTransport transport = ApplyTransport::Tcp;
    int result = 0; // 0 or the code of ApplyToDevice
    // Applied, but without the RS485 mode that was chosen (Rs485ModeLeftOut: a family-A device
    // over UDP). The status lines do not say so; a front end may.
    bool rs485LeftOut = false;
};

// The apply thread: a marquee while it runs; for each checked terminal of "Connectable", then of
// "Unconnectable" (with a pause of one second after each of those), in tree order, status
// line 1 "Applying the configuration to device %u" and, after the device, status line 2
// "Applied successfully to device %u" or "Cannot apply to device %u: %d". Slaves are never
// applied. Only the options the source offers are applied. A stop request is honoured between
// devices. Ends with Finish(). Returns the outcome of each device tried, in order.
std::vector<ApplyOutcome> ApplyWorker(WorkerHost& host, CDeviceList& list, DeviceInfo source,
                                      ApplyOptions options, DeviceSelection targets,
                                      const ApplyEndpoint& endpoint);

// Status line 2 for an outcome.
std::string ApplyResultText(const ApplyOutcome& outcome);

} // namespace orvane

#pragma once
// What a worker or an action may ask of the views that show the device list. The desktop program
// connects them to its list, settings form and device tree; the command line prints the list itself
// when the command ends, so its hooks do nothing (NullViewHooks, discovery/null_view_hooks.h).
//
// Thread rules (the same as WorkerHost's, core/worker_host.h):
// - Every call may come from a worker thread. Each is synchronous: it returns after the views
//   ran it on their own thread, and the worker waits meanwhile.
// - A call hands the views device IDs or copies, never references into the live device list.
//   A view may look a device up by ID, or walk the list, during the call itself (the worker is
//   waiting and changes nothing); what it keeps afterwards is its own copy. So no view reads
//   the device list while a worker changes it.

#include <cstdint>

namespace orvane {

struct DeviceInfo; // registry/device_info.h

class ViewHooks {
public:
    virtual ~ViewHooks() = default;

    // Rebuild every row of the device list view from the device list (read during the call).
    virtual void RebuildList() = 0;
    // Refill every row that shows `row.deviceId` from `row`, a copy of the device's entry made
    // for this call (DeviceInfo::RowCopy: without the event-log records).
    virtual void UpdateDeviceRow(DeviceInfo row) = 0;
    // Empty the network settings form (without exchanging data with its controls).
    virtual void ClearForm() = 0;
    // Rebuild the device tree of the Network pane (from the list, read during the call).
    virtual void RebuildDeviceTree() = 0;
    // Show the device with this ID in the network settings form (looked up during the call).
    virtual void ShowDevice(std::uint32_t deviceId) = 0;
};

} // namespace orvane

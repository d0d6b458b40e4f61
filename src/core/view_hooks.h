#pragma once
// What a worker or an action may ask of the views that show the device list. The desktop program
// connects them to its list, settings form and device tree; the command line prints the list itself
// when the command ends, so its hooks do nothing.

#include <cstdint>

namespace orvane {

struct DeviceInfo; // registry/device_info.h

class ViewHooks {
public:
    virtual ~ViewHooks() = default;

    // Rebuild every row of the device list view from the device list.
    virtual void RebuildList() = 0;
    // Refill every row that shows `device`'s device ID from `device`.
    virtual void UpdateDeviceRow(const DeviceInfo& device) = 0;
    // Empty the network settings form (without exchanging data with its controls).
    virtual void ClearForm() = 0;
    // Rebuild the device tree of the Network pane.
    virtual void RebuildDeviceTree() = 0;
    // Show the device with this ID in the network settings form.
    virtual void ShowDevice(std::uint32_t deviceId) = 0;
};

// Hooks for a front end without views.
class NullViewHooks final : public ViewHooks {
public:
    void RebuildList() override {}
    void UpdateDeviceRow(const DeviceInfo&) override {}
    void ClearForm() override {}
    void RebuildDeviceTree() override {}
    void ShowDevice(std::uint32_t) override {}
};

} // namespace orvane

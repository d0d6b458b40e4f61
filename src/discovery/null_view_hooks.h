#pragma once
// View hooks for a front end without views: the command line prints what it shows when the
// command ends.

#include <cstdint>

#include "discovery/view_hooks.h"
#include "registry/device_info.h"

namespace orvane {

class NullViewHooks final : public ViewHooks {
public:
    void RebuildList() override {}
    void UpdateDeviceRow(DeviceInfo) override {}
    void ClearForm() override {}
    void RebuildDeviceTree() override {}
    void ShowDevice(std::uint32_t) override {}
};

} // namespace orvane

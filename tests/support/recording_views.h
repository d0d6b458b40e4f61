#pragma once
// View hooks that write into a RecordingHost's transcript, so one transcript shows what a
// worker did to both the progress display and the views:
//   RebuildList | UpdateDeviceRow ID STATUS | ClearForm | RebuildDeviceTree | ShowDevice ID
// Each RebuildList also keeps the status text of every listed main device at that moment.

#include <map>
#include <string>
#include <vector>

#include "support/recording_host.h"
#include "discovery/view_hooks.h"
#include "discovery/device_row.h"
#include "registry/device_list.h"

namespace orvane::test {

class RecordingViews final : public ViewHooks {
public:
    RecordingViews(RecordingHost& host, const CDeviceList& list) : host_(host), list_(list) {}

    void RebuildList() override {
        std::map<std::uint32_t, std::string> rows;
        for (const auto& slot : list_.Slots()) {
            if (slot.inUse)
                rows[slot.mainInfo.deviceId] = StatusText(slot.mainInfo);
        }
        rebuilds.push_back(std::move(rows));
        host_.Record("RebuildList");
    }
    void UpdateDeviceRow(DeviceInfo row) override {
        std::string line = "UpdateDeviceRow " + std::to_string(row.deviceId);
        const std::string status = StatusText(row);
        if (!status.empty())
            line += " " + status;
        host_.Record(line);
    }
    void ClearForm() override { host_.Record("ClearForm"); }
    void RebuildDeviceTree() override { host_.Record("RebuildDeviceTree"); }
    void ShowDevice(std::uint32_t deviceId) override {
        host_.Record("ShowDevice " + std::to_string(deviceId));
    }

    // Device ID -> status text of each main device, at each RebuildList.
    std::vector<std::map<std::uint32_t, std::string>> rebuilds;

private:
    RecordingHost& host_;
    const CDeviceList& list_;
};

} // namespace orvane::test

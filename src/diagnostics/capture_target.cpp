#include "diagnostics/capture_target.h"

namespace orvane {

const DeviceInfo* FindCaptureTarget(const CDeviceList& list,
                                    std::span<const ConnectableTerminal> connectable) {
    for (const ConnectableTerminal& item : connectable) {
        if (item.terminal.checked) {
            if (const DeviceInfo* found = list.FindDevice(item.terminal.deviceId))
                return found;
        }
        for (const CheckedItem& slave : item.slaves) {
            if (!slave.checked)
                continue;
            if (const DeviceInfo* found = list.FindDevice(slave.deviceId))
                return found;
        }
    }
    return nullptr;
}

} // namespace orvane

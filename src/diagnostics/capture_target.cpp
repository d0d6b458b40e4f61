/*
 * Walks the selection in tree order and returns the first checked entry that the device list
 * knows.
 */
#include "diagnostics/capture_target.h"

namespace orvane {

const DeviceInfo* FindCaptureTarget(const CDeviceList& list, const DeviceSelection& selection) {
    for (const SelectedTerminal& terminal : selection.connectable) {
        if (terminal.checked) {
            if (const DeviceInfo* found = list.FindDevice(terminal.deviceId))
                return found;
        }
        // Reached also when the terminal is unchecked or unlisted, so a checked slave counts
        // without its terminal.
        for (const CheckedItem& slave : terminal.slaves) {
            if (!slave.checked)
                continue;
            if (const DeviceInfo* found = list.FindDevice(slave.deviceId))
                return found;
        }
    }
    return nullptr;
}

} // namespace orvane

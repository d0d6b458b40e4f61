#pragma once
// The device the capture-image dialog works on, chosen from the check marks of the
// Troubleshooting pane's "Connectable" group. The window passes what its tree shows as data;
// items under "Unconnectable" are never passed.

#include <cstdint>
#include <span>
#include <vector>

#include "registry/device_list.h"

namespace orvane {

struct CheckedItem {
    std::uint32_t deviceId = 0;
    bool checked = false;
};

// One terminal of "Connectable" in tree order, with its slave items in order.
struct ConnectableTerminal {
    CheckedItem terminal;
    std::vector<CheckedItem> slaves;
};

// The first terminal, in tree order, that is checked and listed; for a terminal that is not,
// the first of its slaves that is. Null when there is none: the caller shows kMsgSelectDevice
// ("Please select a device first!"), also when the pane has no "Connectable" group at all.
[[nodiscard]] const DeviceInfo* FindCaptureTarget(const CDeviceList& list,
                                                  std::span<const ConnectableTerminal> connectable);

} // namespace orvane

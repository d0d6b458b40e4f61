#pragma once
// The device the capture-image dialog works on, chosen from the check marks of the
// Troubleshooting tree's "Connectable" group; terminals under "Unconnectable" are never taken.

#include "registry/device_list.h"
#include "registry/device_selection.h"

namespace orvane {

// The first terminal of "Connectable", in tree order, that is checked and listed; for a
// terminal that is not, the first of its slaves that is. Null when there is none: the caller
// shows kMsgSelectDevice ("Please select a device first!").
[[nodiscard]] const DeviceInfo* FindCaptureTarget(const CDeviceList& list,
                                                  const DeviceSelection& selection);

} // namespace orvane

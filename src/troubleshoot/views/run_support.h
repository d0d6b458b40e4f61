#pragma once
// What a troubleshooting run of the window is started with, besides its options and the
// selection: a copy of the device list of its own.

#include <memory>

#include "registry/device_list.h"

namespace orvane::views {

// A copy of the list as it stands (slots in place, event-log records left out). A run in the
// background works on it, so the Network page may change the list meanwhile.
std::shared_ptr<const CDeviceList> ListSnapshot(const CDeviceList& list);

} // namespace orvane::views

#pragma once
// What a background run is started with, besides its options and the selection: a copy of the
// device list of its own, so the Network page may change the list meanwhile.

#include <memory>

#include "registry/device_list.h"

namespace orvane {

// A copy of the list as it stands: slots in place, the device count, event-log records left out.
std::shared_ptr<const CDeviceList> ListSnapshot(const CDeviceList& list);

} // namespace orvane

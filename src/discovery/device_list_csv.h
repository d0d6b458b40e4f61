#pragma once
// The device list as CSV (RFC 4180, CRLF line ends): the list view's column captions, then
// one line per row in row order with the row's cell texts (DeviceRowTexts), exactly as they
// stand. The desktop program's Export CSV and `orvane list --csv` both write this.

#include <filesystem>
#include <string>
#include <string_view>

#include "registry/device_list.h"

namespace orvane {

// The whole CSV text. `cell` may rewrite each cell text first (the command line escapes
// terminal texts for a terminal with it); nullptr keeps them as they are.
std::string DeviceListCsv(const CDeviceList& list, std::string (*cell)(std::string_view) = nullptr);

// Writes DeviceListCsv(list) to `path` through a temporary file that replaces the target only
// when complete. 0, kFileCannotOpen or kFileShortWrite.
[[nodiscard]] int SaveDeviceListCsv(const CDeviceList& list, const std::filesystem::path& path);

} // namespace orvane

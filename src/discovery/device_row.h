#pragma once
// The texts of the device list view: its columns, and the row of one device. The desktop
// list and the command line's table both show these.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device_list.h"

namespace orvane {

inline constexpr std::size_t kDeviceColumnCount = 7;
inline constexpr std::array<std::string_view, kDeviceColumnCount> kDeviceColumnCaptions = {
    "ID", "IP Address", "Product", "FW Version", "DHCP", "Server", "Status"};

// Product names by device type 0 .. 17.
inline constexpr std::array<std::string_view, 18> kProductNames = {
    "Unknown", "Tarsel", "Venlow", "Mirrek", "Pashel", "Doriv",  "Ulmet",  "Sarnic", "Feldra",
    "Gosker",  "Halvin", "Ibrant", "Jusmer", "Kotrel", "Lumeth", "Narvos", "Oskil",  "Pemrath"};

// "Tarsel (model)", "Tarsel" without a model text, "Unknown 40 (model)" outside 0 .. 17.
std::string ProductText(const DeviceInfo& device);
// "Cannot Search", "Cannot Read Config", "Cannot Connect" by the first flag set, or empty.
std::string StatusText(const DeviceInfo& device);
// All seven column texts of a device's row.
std::array<std::string, kDeviceColumnCount> DeviceRowTexts(const DeviceInfo& device);

// The column after Status while the listed devices were found through more than one adapter:
// the local address each main device was found through (empty when not known, and for a
// slave, which is reached through its main device).
inline constexpr std::string_view kAdapterColumnCaption = "Adapter";
std::string AdapterText(const DeviceInfo& device);
// True when the rows' adapter texts name more than one adapter.
bool ShowsAdapterColumn(const std::vector<std::string>& adapterTexts);
bool ShowsAdapterColumn(const CDeviceList& list);

// The devices that have a row, in row order: for each slot in use its main device, then its
// slaves whose device ID is 10 or more.
std::vector<const DeviceInfo*> ListedDevices(const CDeviceList& list);

} // namespace orvane

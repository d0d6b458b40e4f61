#pragma once
// How the command line prints devices: a table with the columns of the device list view, one
// device's settings, or JSON. The table and the settings show the terminals' texts with their
// control bytes escaped (EscapeTerminalText); JSON holds them exactly.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "registry/device_list.h"

namespace orvane::cli {

// The table of every listed device, with a heading line; `colour` prints the Status column in
// red (for a terminal).
std::string DeviceTable(const CDeviceList& list, bool colour);

// One device's settings as "Label: value" lines.
std::string DeviceSettings(const DeviceInfo& device);

// One device as a JSON object; `slot` adds its slaves (a main device). A value not read yet
// (-1 in the record) is null.
nlohmann::ordered_json DeviceJson(const DeviceInfo& device, const DeviceSlot* slot = nullptr);
// Every slot in use, in slot order, each with its slaves.
nlohmann::ordered_json DeviceListJson(const CDeviceList& list);
// The document of every command that prints the device list: {"devices": [...]}.
nlohmann::ordered_json DeviceListDocument(const CDeviceList& list);

// Prints a JSON document on `out`; bytes that are not UTF-8 are replaced.
void PrintJson(std::FILE* out, const nlohmann::ordered_json& document);

} // namespace orvane::cli

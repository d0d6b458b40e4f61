/*
 * Turns device records into the texts of the list's columns and decides which devices form rows.
 * ListedDevices fixes the row order, each main device followed by its slaves, and the CSV export
 * uses it together with DeviceRowTexts. Unread values mostly show as blank cells.
 */
#include "discovery/device_row.h"

#include "core/ipv4_text.h"

namespace orvane {

std::string ProductText(const DeviceInfo& device) {
    const std::string_view model = TextOf(device.modelText);
    // Checked before the type is used as an index. Type -1 without a model text gives "Unknown -1
    // ()": the brackets stay here, while a known product drops them.
    if (device.deviceType < 0 || device.deviceType >= static_cast<int>(kProductNames.size()))
        return "Unknown " + std::to_string(device.deviceType) + " (" + std::string(model) + ")";
    std::string text(kProductNames[static_cast<std::size_t>(device.deviceType)]);
    if (!model.empty())
        text += " (" + std::string(model) + ")";
    return text;
}

std::string StatusText(const DeviceInfo& device) {
    // Several flags may be set at once; only the first in this order is shown.
    if (device.status & DEVICE_CANNOT_SEARCH)
        return "Cannot Search";
    if (device.status & DEVICE_CANNOT_READ_CONFIG)
        return "Cannot Read Config";
    if (device.status & DEVICE_CANNOT_CONNECT)
        return "Cannot Connect";
    return {};
}

std::array<std::string, kDeviceColumnCount> DeviceRowTexts(const DeviceInfo& device) {
    std::array<std::string, kDeviceColumnCount> row;
    row[0] = std::to_string(device.deviceId);
    row[1] = FormatIpv4(device.ipAddress);
    if (device.port != -1)
        row[1] += "(" + std::to_string(device.port) + ")";
    row[2] = ProductText(device);
    row[3] = std::string(TextOf(device.firmwareText));
    row[4] = device.dhcp == 1 ? "O" : device.dhcp == 0 ? "X" : "";
    // Modes other than 0 and 1, such as the unread -1, leave the cell empty.
    if (device.serverMode == 1)
        row[5] = FormatIpv4(device.serverIp) + "(" + std::to_string(device.serverPort) + ")";
    else if (device.serverMode == 0)
        row[5] = "X";
    row[6] = StatusText(device);
    return row;
}

std::string AdapterText(const DeviceInfo& device) {
    // Slaves have a parent ID and so show no adapter.
    if (device.parentId != 0 || device.foundThrough == 0)
        return {};
    return FormatIpv4(device.foundThrough);
}

// True once two different adapters appear. Comparing each text with the previous non-empty one is
// enough: "A", "", "A", "B" is decided at "B".
bool ShowsAdapterColumn(const std::vector<std::string>& adapterTexts) {
    const std::string* first = nullptr;
    for (const std::string& text : adapterTexts) {
        if (text.empty())
            continue;
        if (first && *first != text)
            return true;
        first = &text;
    }
    return false;
}

bool ShowsAdapterColumn(const CDeviceList& list) {
    std::vector<std::string> texts;
    for (const DeviceInfo* device : ListedDevices(list))
        texts.push_back(AdapterText(*device));
    return ShowsAdapterColumn(texts);
}

// The pointers lead into the list's own slots, so they must not be used after the list is gone.
std::vector<const DeviceInfo*> ListedDevices(const CDeviceList& list) {
    std::vector<const DeviceInfo*> rows;
    for (const auto& slot : list.Slots()) {
        if (!slot.inUse)
            continue;
        rows.push_back(&slot.mainInfo);
        // The second bound keeps the index inside the slot's array even if slaveCount is larger.
        for (int i = 0; i < slot.slaveCount && i < MAX_SLAVES_PER_SLOT; ++i) {
            // Slave entries with an ID below 10 get no row.
            if (slot.slaves[i].deviceId >= 10)
                rows.push_back(&slot.slaves[i]);
        }
    }
    return rows;
}

} // namespace orvane

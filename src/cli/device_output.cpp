/*
 * Turns device records into text or JSON for the commands to print. DeviceTable and DeviceSettings
 * build text for people and escape each value; DeviceListDocument wraps DeviceListJson, which
 * calls DeviceJson for each slot in use. The two forms differ on unread values: the text leaves a
 * -1 blank where JSON writes null. PrintJson alone writes to a stream, the other functions return
 * their result.
 */
#include "cli/device_output.h"

#include <algorithm>

#include "core/ipv4_text.h"
#include "core/terminal_text.h"
#include "discovery/device_row.h"
#include "discovery/form_texts.h"

namespace orvane::cli {
namespace {

// Any value but 1 and 0, the unread -1 included, gives an empty text, so DeviceSettings prints the
// bare label.
std::string OnOff(std::int32_t value) {
    return value == 1 ? "on" : value == 0 ? "off" : "";
}

std::string Number(std::int32_t value) {
    return value == -1 ? "" : std::to_string(value);
}

// A value the record keeps as -1 until it is read: null in JSON.
nlohmann::ordered_json ReadValue(std::int32_t value) {
    return value == -1 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
}

} // namespace

// Collects all the rows before laying out a line, because a column is as wide as its longest cell,
// heading included.
std::string DeviceTable(const CDeviceList& list, bool colour) {
    // The columns of the window's list, the Adapter column included while it shows one.
    std::vector<std::string> captions(kDeviceColumnCaptions.begin(), kDeviceColumnCaptions.end());
    // Decided once for the whole table: the width loop indexes each row by the heading's columns,
    // so a row with fewer cells would be read past its end.
    const bool adapters = ShowsAdapterColumn(list);
    if (adapters)
        captions.emplace_back(kAdapterColumnCaption);
    // The model and firmware texts come from the terminals: shown escaped.
    std::vector<std::vector<std::string>> rows;
    for (const DeviceInfo* device : ListedDevices(list)) {
        const auto texts = DeviceRowTexts(*device);
        rows.emplace_back(texts.begin(), texts.end());
        if (adapters)
            rows.back().push_back(AdapterText(*device));
        // Escaped before the widths are measured, since an escaped cell can be longer than the raw
        // one.
        for (std::string& cell : rows.back())
            cell = EscapeTerminalText(cell);
    }

    const std::size_t columns = captions.size();
    std::vector<std::size_t> width(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        width[c] = captions[c].size();
        for (const auto& row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    // Status is the last of the fixed columns, so this index still holds when the Adapter column
    // follows it.
    constexpr std::size_t kStatusColumn = kDeviceColumnCount - 1;
    const auto line = [&](const std::vector<std::string>& cells, bool heading) {
        std::string text;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string& cell = cells[c];
            const bool last = c + 1 == columns;
            if (c == kStatusColumn && colour && !heading && !cell.empty())
                text += "\x1b[31m" + cell + "\x1b[0m";
            else
                text += cell;
            // The padding is counted from the cell without its colour codes, which take no room on
            // screen: width 7 and a cell of 5 bytes give 4 spaces.
            if (!last)
                text += std::string(width[c] - cell.size() + 2, ' ');
        }
        // An empty last cell would otherwise leave the padding of the column before it at the end
        // of the line.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text + "\n";
    };
    std::string table = line(captions, true);
    for (const auto& row : rows)
        table += line(row, false);
    return table;
}

std::string DeviceSettings(const DeviceInfo& d) {
    std::string rs485;
    // A mode outside the table of names, such as an unread -1, leaves the text empty instead of
    // indexing out of bounds.
    if (d.rs485Mode >= 0 && d.rs485Mode < static_cast<int>(kRs485ModeNames.size()))
        rs485 = kRs485ModeNames[static_cast<std::size_t>(d.rs485Mode)];
    const std::pair<const char*, std::string> lines[] = {
        {"ID", std::to_string(d.deviceId)},
        {"Product", ProductText(d)},
        {"FW Version", std::string(TextOf(d.firmwareText))},
        {"Status", StatusText(d)},
        {"DHCP", OnOff(d.dhcp)},
        {"IP", FormatIpv4(d.ipAddress)},
        {"Port No", Number(d.port)},
        {"Subnet", FormatIpv4(d.subnetMask)},
        {"Gateway", FormatIpv4(d.gateway)},
        {"Use Server", OnOff(d.serverMode)},
        {"Server IP", FormatIpv4(d.serverIp)},
        {"Server Port No", Number(d.serverPort)},
        {"Time Sync with Server", d.timeSync != 0 ? "on" : "off"},
        {"MAC", std::string(TextOf(d.macText))},
        {"RS485 Mode", rs485},
    };
    std::string text;
    if (d.parentId != 0)
        text += "Parent: " + std::to_string(d.parentId) + "\n";
    // The model, firmware and MAC texts come from the terminals: shown escaped.
    for (const auto& [label, value] : lines) {
        text += label;
        text += ":";
        if (!value.empty())
            text += " " + EscapeTerminalText(value);
        text += "\n";
    }
    return text;
}

nlohmann::ordered_json DeviceJson(const DeviceInfo& d, const DeviceSlot* slot) {
    nlohmann::ordered_json slaves = nlohmann::ordered_json::array();
    if (slot) {
        // The count comes from the record, so the array's size bounds the loop as well. A slave is
        // converted without a slot, which ends the recursion after one level and leaves its own
        // "slaves" an empty array.
        for (int i = 0; i < slot->slaveCount && i < MAX_SLAVES_PER_SLOT; ++i)
            slaves.push_back(DeviceJson(slot->slaves[i]));
    }
    return {
        {"deviceId", d.deviceId},
        {"parentId", d.parentId},
        {"deviceType", d.deviceType},
        {"product", ProductText(d)},
        {"ipAddress", FormatIpv4(d.ipAddress)},
        {"port", ReadValue(d.port)},
        {"subnetMask", FormatIpv4(d.subnetMask)},
        {"gateway", FormatIpv4(d.gateway)},
        {"macText", std::string(TextOf(d.macText))},
        {"modelText", std::string(TextOf(d.modelText))},
        {"firmwareText", std::string(TextOf(d.firmwareText))},
        {"dhcp", ReadValue(d.dhcp)},
        {"serverMode", ReadValue(d.serverMode)},
        {"serverIp", FormatIpv4(d.serverIp)},
        {"serverPort", ReadValue(d.serverPort)},
        {"timeSync", d.timeSync},
        {"status", d.status},
        {"statusText", StatusText(d)},
        {"rs485Mode", ReadValue(d.rs485Mode)},
        {"adapter", d.foundThrough != 0 ? nlohmann::ordered_json(FormatIpv4(d.foundThrough))
                                        : nlohmann::ordered_json(nullptr)},
        {"slaves", std::move(slaves)},
    };
}

nlohmann::ordered_json DeviceListJson(const CDeviceList& list) {
    // Made an array explicitly: a default-constructed value is null, and an empty list has to
    // print as [].
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (const auto& slot : list.Slots()) {
        if (slot.inUse)
            devices.push_back(DeviceJson(slot.mainInfo, &slot));
    }
    return devices;
}

nlohmann::ordered_json DeviceListDocument(const CDeviceList& list) {
    // An object around the array leaves room for further keys beside "devices", such as
    // "warnings".
    nlohmann::ordered_json document;
    document["devices"] = DeviceListJson(list);
    return document;
}

void PrintJson(std::FILE* out, const nlohmann::ordered_json& document) {
    // With the library's default handler, dump throws on bytes that are not UTF-8. Control bytes,
    // NUL included, come out as escapes, so %s prints the whole text.
    const std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
}

} // namespace orvane::cli

/*
 * Turns watch events and watched devices into text for output: a JSON object or a dated line for
 * an event, and an aligned table for a list of devices. The JSON starts with the fields that do
 * not depend on the event's kind, then a switch adds those that do. The table collects its cells
 * first and measures them afterwards, since a line can be padded only when the widest cell of each
 * column is known. No state is kept between calls.
 */
#include "cli/watch_output.h"

#include <algorithm>
#include <array>

#include "core/ipv4_text.h"
#include "core/terminal_text.h"
#include "discovery/device_row.h"

namespace orvane::cli {
namespace {

nlohmann::ordered_json ValueJson(const std::string& value) {
    return value.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
}

nlohmann::ordered_json TimeJson(WallTime time) {
    return time == WallTime{} ? nlohmann::ordered_json(nullptr)
                              : nlohmann::ordered_json(IsoTimeText(time));
}

} // namespace

nlohmann::ordered_json WatchEventJson(const WatchEvent& event, const WatchedDevice* device) {
    // An ordered_json keeps its keys in the order they are added, so the output follows the order
    // written here and in the switch.
    nlohmann::ordered_json json = {
        {"event", WatchEventName(event.kind)},
        {"deviceId", event.deviceId},
        {"time", IsoTimeText(event.time)},
        {"address", FormatIpv4(event.address)},
    };
    switch (event.kind) {
    case WatchEventKind::Offline:
        json["offlineSince"] = TimeJson(event.offlineSince);
        // The device may be null here; that and a device never seen both become the zero time,
        // which TimeJson turns into null.
        json["lastSeen"] = TimeJson(device && device->seen ? device->lastSeen : WallTime{});
        break;
    case WatchEventKind::Changed: {
        nlohmann::ordered_json changes = nlohmann::ordered_json::array();
        for (const WatchFieldChange& c : event.changes)
            changes.push_back({{"field", c.field},
                               {"old", ValueJson(c.oldValue)},
                               {"new", ValueJson(c.newValue)}});
        json["changes"] = std::move(changes);
        break;
    }
    case WatchEventKind::AddressConflict:
        json["deviceIds"] = event.deviceIds;
        break;
    case WatchEventKind::Appeared:
    case WatchEventKind::Back:
        break;
    }
    return json;
}

std::string WatchEventLine(const WatchEvent& event) {
    return WatchTimeText(event.time) + "  " + WatchEventText(event);
}

std::string WatchTable(const std::vector<WatchedDevice>& devices) {
    constexpr std::size_t kColumns = kDeviceColumnCount + 2;
    using Row = std::array<std::string, kColumns>;
    Row captions;
    // Fills the leading columns; the last two have no device caption and are set by hand below.
    std::copy(kDeviceColumnCaptions.begin(), kDeviceColumnCaptions.end(), captions.begin());
    captions[kColumns - 2] = "Last Seen";
    captions[kColumns - 1] = "State";

    std::vector<Row> rows;
    for (const WatchedDevice& d : devices) {
        Row row;
        const auto cells = DeviceRowTexts(d.record);
        // Cells are escaped before they are measured, so the widths count the text as printed.
        for (std::size_t c = 0; c < cells.size(); ++c)
            row[c] = EscapeTerminalText(cells[c]);
        row[kColumns - 2] = d.seen ? WatchTimeText(d.lastSeen) : "";
        row[kColumns - 1] = WatchStateText(d);
        rows.push_back(std::move(row));
    }

    // Each width starts from the caption, so a table without devices still gets a proper heading
    // line.
    std::array<std::size_t, kColumns> width{};
    for (std::size_t c = 0; c < kColumns; ++c) {
        width[c] = captions[c].size();
        for (const Row& row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    // The widths are maxima over captions and rows, so the subtraction below cannot wrap. With a
    // width of 9, a cell of 5 characters is followed by 4 + 2 = 6 spaces.
    const auto line = [&](const Row& cells) {
        std::string text;
        for (std::size_t c = 0; c < kColumns; ++c) {
            text += cells[c];
            if (c + 1 < kColumns)
                text += std::string(width[c] - cells[c].size() + 2, ' ');
        }
        // An empty last cell would otherwise leave the padding of the columns before it at the
        // line's end.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text + "\n";
    };
    std::string table = line(captions);
    for (const Row& row : rows)
        table += line(row);
    return table;
}

} // namespace orvane::cli

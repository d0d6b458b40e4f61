#pragma once
// What a watch of the site reports: the events of a cycle and the state of each watched
// device, as plain copies, with the texts both front ends show for them (the window's status
// bar and Status column, the command line's table and lines).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device_info.h"

namespace orvane {

using WallTime = std::chrono::system_clock::time_point;

enum class WatchEventKind {
    Appeared,        // a device not in the list replied (the first searches included)
    Offline,         // a device missed the set number of searches in a row
    Back,            // an offline device replied again
    Changed,         // a device's settings differ from its last known record
    AddressConflict, // two or more online devices on one IP address
};

// One changed setting: the field's name in JSON ("ipAddress"), its caption as the settings
// show it ("IP"), and the old and new values as text.
struct WatchFieldChange {
    std::string_view field;
    std::string_view caption;
    std::string oldValue;
    std::string newValue;
};

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::Appeared;
    std::uint32_t deviceId = 0; // for a conflict, the first of `deviceIds`
    WallTime time{};            // when the cycle that saw it started
    std::uint32_t address = 0;  // the device's IP address (network order); the shared one
    std::vector<WatchFieldChange> changes; // Changed: in the order of the settings
    std::vector<std::uint32_t> deviceIds;  // AddressConflict: every device on the address
    WallTime offlineSince{};               // Offline: the first search it missed
};

// The state of one watched main device after a cycle.
struct WatchedDevice {
    std::uint32_t deviceId = 0;
    bool seen = false;       // replied at least once since the watch started
    bool online = false;     // replied to the last search, or missed fewer than N in a row
    bool offline = false;    // missed N searches in a row (N: offline after)
    int missed = 0;          // searches missed in a row
    WallTime firstSeen{};    // valid when `seen`
    WallTime lastSeen{};     // valid when `seen`
    WallTime offlineSince{}; // the first search missed in a row; valid when !online
    DeviceInfo record;       // the last known record (a row copy: no event-log records)
};

// "appeared", "offline", "back", "changed", "address-conflict".
std::string_view WatchEventName(WatchEventKind kind);

// One sentence per event, e.g. "Device 5 appeared at 198.18.0.5.",
// "Device 5 changed: Port No 1470 -> 1471." The status bar and the table show these; a value
// not read shows as "(not read)".
std::string WatchEventText(const WatchEvent& event);

// The state column: "Online", "Offline since 10:42" (local time), or "Not seen" for a listed
// device that has not replied yet and has not missed enough searches to count as offline.
std::string WatchStateText(const WatchedDevice& device);

// Local time as "10:42".
std::string WatchClockText(WallTime time);

// Local time as "2026-12-14 10:42:07"; empty for the zero time (a device never seen).
std::string WatchTimeText(WallTime time);

// ISO 8601 local time with its offset, "2026-12-14T10:42:07+01:00".
std::string IsoTimeText(WallTime time);

} // namespace orvane

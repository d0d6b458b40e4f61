/*
 * Turns watch events, device states and times into the texts shown for them. WatchEventText picks
 * a sentence by the event's kind, and WatchStateText picks one by the device's flags; both take
 * the hour and minute from WatchClockText. The three time functions convert through LocalTime and
 * give an empty text when that fails. No state is kept between calls.
 */
#include "discovery/watch_events.h"

#include <cstdio>
#include <ctime>

#include "core/ipv4_text.h"

namespace orvane {
namespace {

// Fills the caller's `local`, not the static buffer that localtime shares between threads; false
// when the time cannot be converted, and `local` must not be used then.
bool LocalTime(WallTime time, std::tm& local) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    return localtime_r(&t, &local) != nullptr;
}

// "Devices 1, 2 and 3".
std::string DeviceIdsText(const std::vector<std::uint32_t>& ids) {
    std::string text = ids.size() == 1 ? "Device " : "Devices ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // With three IDs, i = 1 puts a comma before the second and i = 2 puts "and" before the
        // last.
        if (i > 0)
            text += i + 1 == ids.size() ? " and " : ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

std::string ShownValue(const std::string& value) {
    return value.empty() ? "(not read)" : value;
}

} // namespace

std::string_view WatchEventName(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Appeared:
        return "appeared";
    case WatchEventKind::Offline:
        return "offline";
    case WatchEventKind::Back:
        return "back";
    case WatchEventKind::Changed:
        return "changed";
    case WatchEventKind::AddressConflict:
        return "address-conflict";
    }
    // Reached only by a value outside the enum; without a default label the compiler can warn
    // about a kind that has no case.
    return "unknown";
}

std::string WatchEventText(const WatchEvent& event) {
    const std::string id = "Device " + std::to_string(event.deviceId);
    const std::string address = FormatIpv4(event.address);
    switch (event.kind) {
    case WatchEventKind::Appeared:
        return id + " appeared at " + address + ".";
    case WatchEventKind::Offline:
        return id + " at " + address + " is offline since " + WatchClockText(event.offlineSince) +
               ".";
    case WatchEventKind::Back:
        return id + " is back at " + address + ".";
    case WatchEventKind::Changed: {
        std::string text = id + " changed:";
        for (std::size_t i = 0; i < event.changes.size(); ++i) {
            const WatchFieldChange& c = event.changes[i];
            text += i == 0 ? " " : ", ";
            text += std::string(c.caption) + " " + ShownValue(c.oldValue) + " -> " +
                    ShownValue(c.newValue);
        }
        return text + ".";
    }
    case WatchEventKind::AddressConflict:
        return DeviceIdsText(event.deviceIds) + " use the same IP address " + address + ".";
    }
    return id + ".";
}

std::string WatchStateText(const WatchedDevice& device) {
    if (device.online)
        return "Online";
    // Tested before the last return, so a listed device that never replied but missed enough
    // searches reads as offline.
    if (device.offline)
        return "Offline since " + WatchClockText(device.offlineSince);
    return "Not seen";
}

std::string WatchClockText(WallTime time) {
    std::tm t{};
    if (!LocalTime(time, t))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
    return text;
}

std::string WatchTimeText(WallTime time) {
    std::tm t{};
    // The zero time converts without error, so without this test a device never seen would show a
    // date around 1970.
    if (time == WallTime{} || !LocalTime(time, t))
        return {};
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 126 and 11 give 2026-12.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string IsoTimeText(WallTime time) {
    std::tm t{};
    if (!LocalTime(time, t))
        return {};
    const int offset = static_cast<int>(t.tm_gmtoff / 60); // minutes east of UTC
    // The sign is printed on its own, since dividing a negative offset would put a minus in both
    // parts: -12600 seconds give -210 minutes, magnitude 210, and "-03:30".
    const int magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return text;
}

} // namespace orvane

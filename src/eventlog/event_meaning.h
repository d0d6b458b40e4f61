#pragma once
// What an event record means: the text of its event code, the categories the filter offers,
// and its time as text.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// The entries of the filter's Category list, by index. A value above Enroll accepts every
// code, like All.
enum class EventCategory : std::int32_t {
    All = 0,
    Network = 1,        // 210 to 220
    Authentication = 2, // 38 to 42, 54 to 57, 98 to 99, 109 to 120, 149 to 158, 194
    Door = 3,           // 84 to 85, 128 to 139, 160 to 204, 224 to 227
    Enroll = 4,         // 22 to 25, 70 to 73
};

inline constexpr std::string_view kCategoryNames[] = {
    "All", "Network Events", "Authentication Events", "Door/Zone/IO Events",
    "Enroll/Delete Events"};

// The number of entries of the event text table.
inline constexpr int kEventTextCount = 102;

// The table's text for `code`, or "Unknown: %d" with the decimal code.
std::string EventText(std::uint8_t code);
// The table's text, or an empty view for a code outside the table.
std::string_view EventTableText(std::uint8_t code);

// Whether `code` belongs to `category`: plain code ranges, both ends included.
bool InCategory(std::uint8_t code, EventCategory category);

// An event time as "%d-%02d-%02d %02d:%02d:%02d", split as UTC without any time-zone rule.
// The whole unsigned 32-bit range is split, so times at or beyond 2^31 seconds give their real
// date (2^31 is 2038-01-19 03:14:08, the largest 2106-02-07 06:28:15).
std::string EventTimeText(std::uint32_t time);

} // namespace orvane

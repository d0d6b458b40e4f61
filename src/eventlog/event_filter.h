#pragma once
// The event-log list's filter and the store that serves the list: the records of one device
// (or a loaded file) that pass a date range and a category, copied in the device's order into
// one array. A list view draws rows on demand from it: RowCount() and CellText(row, column);
// no object is made per row and a cell's text is made only when asked for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "eventlog/event_meaning.h"
#include "link/records/event_record.h"
#include "registry/device_info.h"

namespace orvane {

// A date and time as a date picker gives it, in the PC's local time.
struct LocalDateTime {
    int year = 2000;
    int month = 1; // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970-01-01 00:00:00 UTC of a local date and time, by the PC's time-zone rules
// (daylight saving as the rules say for that date).
std::int64_t LocalToUtcSeconds(const LocalDateTime& local);
// The PC's local date and time now.
LocalDateTime LocalNow();

// The bounds and category of one filtering. Both bounds are inclusive and are compared with
// an event time as signed 32-bit values.
struct EventFilter {
    std::int32_t startBound = 0;
    std::int32_t endBound = 0;
    EventCategory category = EventCategory::All;
};

// The bounds for the pickers' values, given as UTC seconds: the low 32 bits of each, the start
// rounded down and the end rounded up to a multiple of 86400 (an end that is one stays as it
// is). The rounding works on the UTC second count, so on a PC outside UTC the day limits fall
// on UTC midnights. An end that would round past the largest signed 32-bit value stays at it
// instead of wrapping to a negative bound that no record could pass.
EventFilter MakeEventFilter(std::int64_t startUtc, std::int64_t endUtc, EventCategory category);

// The list's columns.
inline constexpr int kEventColumnCount = 5;
struct EventColumn {
    std::string_view caption;
    int width; // pixels
};
inline constexpr std::array<EventColumn, kEventColumnCount> kEventColumns = {{
    {"Date", 150},
    {"Device ID", 70},
    {"Event", 250},
    {"T&A Event", 80},
    {"User ID", 100},
}};

// The records the terminal sent that a device entry holds: its count, but never more than
// its buffer holds (a read that failed part way keeps only what arrived).
std::size_t HeldRecordCount(const DeviceInfo& device);

// The text of one column for one record (16 or 24 bytes as the terminal sent it), as the list
// shows it; see EventFilterStore::CellText. The archive's rows are shown with it too.
std::string EventCellText(std::span<const std::uint8_t> record, int column);

class EventFilterStore {
public:
    EventFilterStore() = default;
    EventFilterStore(const EventFilterStore&) = delete;
    EventFilterStore& operator=(const EventFilterStore&) = delete;

    // Replaces the contents with the records of `device` that pass `filter`, in the device's
    // order; with no device the store is left empty. One pass over the device's records.
    void Apply(const EventFilter& filter, const DeviceInfo* device);
    // Empties the store (the bounds and category of the last filtering stay).
    void Clear();

    std::size_t RowCount() const { return count_; }
    std::int32_t DeviceType() const { return deviceType_; }
    std::size_t RecordSize() const { return recordSize_; }
    const EventFilter& Filter() const { return filter_; }

    // One kept record, as stored (16 or 24 bytes), and decoded.
    std::span<const std::uint8_t> RecordBytes(std::size_t row) const;
    EventLogRecord Record(std::size_t row) const;

    // The text of a cell: the event time, "%x" of the device ID (empty for 0), the event text,
    // "%x" of the T&A event (empty for 0xFFFF), "%x" of the user ID. A column outside 0 to 4
    // gives "Invalid Col: %d"; a row outside the store gives an empty text.
    std::string CellText(std::size_t row, int column) const;

private:
    std::int32_t deviceType_ = 0;
    std::size_t recordSize_ = EventLogRecord::kShortSize;
    std::size_t count_ = 0;
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> records_; // count_ × recordSize_ bytes
    EventFilter filter_;
};

// ApplyEventFilter: the store takes the records of `device` (none: the list empties) that
// pass the bounds of the pickers' values, turned into UTC by the PC's rules, and `category`.
void ApplyEventFilter(EventFilterStore& store, const LocalDateTime& start, const LocalDateTime& end,
                      EventCategory category, const DeviceInfo* device);

// The caption of the Event Log pane after a read or an open: "Device %u(%d records)".
std::string EventLogCaption(std::uint32_t deviceId, std::int32_t count);

} // namespace orvane

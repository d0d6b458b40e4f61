/*
 * Selects a device's event records by time and category and renders the kept ones as table cells.
 * Local times become UTC seconds, MakeEventFilter widens them to whole days, and
 * EventFilterStore::Apply copies the passing raw records into one packed block. Rows index that
 * block, and cells are decoded from the bytes on demand. Each Apply replaces the block, so views
 * from RecordBytes must not outlive the next Apply or Clear.
 */
#include "eventlog/event_filter.h"

#include <array>
#include <cstring>
#include <ctime>
#include <limits>

#include "core/bytes.h"
#include "core/format_text.h"
#include "link/records/device_family.h"

namespace orvane {
namespace {

constexpr std::int64_t kDay = 86400;
// Byte offsets within a raw record. The code is one byte, the attendance code two, and the time,
// user and device four each, little-endian.
constexpr std::size_t kCodeOffset = 0;
constexpr std::size_t kAttendanceOffset = 2;
constexpr std::size_t kTimeOffset = 4;
constexpr std::size_t kUserOffset = 8;
constexpr std::size_t kDeviceOffset = 12;

// Copies the records of `Size` bytes that pass into `to`; returns how many did. The size is
// fixed here so that each copy is a few moves rather than a call.
template <std::size_t Size>
std::size_t CopyPassing(const std::uint8_t* from, std::size_t total, const EventFilter& filter,
                        const std::array<bool, 256>& passes, std::uint8_t* to) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < total; ++i, from += Size) {
        // The stamp is compared as a signed number, so 0x80000000 and above count as negative,
        // matching how Low32 folds the bounds. Both bounds are inclusive.
        const auto time = static_cast<std::int32_t>(LoadLe32(from + kTimeOffset));
        if (time < filter.startBound || time > filter.endBound || !passes[from[kCodeOffset]])
            continue;
        std::memcpy(to + n * Size, from, Size);
        ++n;
    }
    return n;
}

// Keeps the low 32 bits and reads them as signed: 4294967301 becomes 5 and 2147483648 becomes
// -2147483648.
std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

} // namespace

// mktime works in the process's time zone and normalizes fields that are out of range, so 31 April
// is taken as 1 May.
std::int64_t LocalToUtcSeconds(const LocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1; // as the zone's rules say for that date
    return static_cast<std::int64_t>(std::mktime(&tm));
}

LocalDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

EventFilter MakeEventFilter(std::int64_t startUtc, std::int64_t endUtc, EventCategory category) {
    EventFilter filter;
    filter.category = category;
    std::int64_t start = Low32(startUtc);
    std::int64_t end = Low32(endUtc);
    // Rounded on whole days of the UTC count (downwards also for a negative value).
    const auto floorDay = [](std::int64_t t) { return t - ((t % kDay) + kDay) % kDay; };
    // The start moves back to midnight UTC and the end forward, unless it is already on one. With
    // both at 100000 the bounds are 86400 and 172800; a start of -1 gives -86400.
    start = floorDay(start);
    if (end % kDay != 0)
        end = floorDay(end) + kDay;
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Rounding can step outside 32 bits: an end of 2147483647 rounds up to 2147558400, which the
    // narrowing cast would wrap to a negative bound if it were not clamped.
    filter.startBound = static_cast<std::int32_t>(start < kMin ? kMin : start);
    filter.endBound = static_cast<std::int32_t>(end > kMax ? kMax : end);
    return filter;
}

// The device's own count is capped by the bytes really held, so the copy loop cannot run past the
// buffer. A partial record at the end is dropped: 50 bytes hold 3 records of 16.
std::size_t HeldRecordCount(const DeviceInfo& device) {
    if (device.logCount <= 0)
        return 0;
    const std::size_t size = EventRecordSize(device.deviceType);
    const std::size_t held = device.logRecords.size() / size;
    const auto count = static_cast<std::size_t>(device.logCount);
    return count < held ? count : held;
}

void EventFilterStore::Clear() {
    records_.reset();
    count_ = 0;
}

void EventFilterStore::Apply(const EventFilter& filter, const DeviceInfo* device) {
    // Clearing comes first so that each early return below, including a failed allocation, leaves
    // an empty store and not the rows of the previous device.
    Clear();
    filter_ = filter;
    if (!device)
        return;
    deviceType_ = device->deviceType;
    recordSize_ = EventRecordSize(device->deviceType);
    const std::size_t total = HeldRecordCount(*device);
    if (total == 0)
        return;

    // One pass into an array with room for every record; its pages are touched only where a
    // kept record lands, and shrinking it afterwards gives the rest back without a copy.
    records_.reset(static_cast<std::uint8_t*>(std::malloc(total * recordSize_)));
    if (!records_)
        return;
    // The category is worked out once per possible code, which leaves a single table lookup for
    // each record.
    std::array<bool, 256> passes{};
    for (int code = 0; code < 256; ++code)
        passes[static_cast<std::size_t>(code)] =
            InCategory(static_cast<std::uint8_t>(code), filter.category);
    const std::uint8_t* from = device->logRecords.data();
    // Any size other than kShortSize is copied as kLongSize, so EventRecordSize must return one of
    // these two.
    const std::size_t n =
        recordSize_ == EventLogRecord::kShortSize
            ? CopyPassing<EventLogRecord::kShortSize>(from, total, filter, passes, records_.get())
            : CopyPassing<EventLogRecord::kLongSize>(from, total, filter, passes, records_.get());
    count_ = n;
    if (n == 0) {
        records_.reset();
    } else if (n < total) {
        // The store keeps no more than the kept records.
        if (void* kept = std::realloc(records_.get(), n * recordSize_)) {
            // A successful realloc has already taken over the old block, so the pointer is
            // released first; resetting directly would free it a second time.
            static_cast<void>(records_.release());
            records_.reset(static_cast<std::uint8_t*>(kept));
        }
    }
}

std::span<const std::uint8_t> EventFilterStore::RecordBytes(std::size_t row) const {
    if (row >= count_)
        return {};
    return {records_.get() + row * recordSize_, recordSize_};
}

// A row past the end gives a default record, not an error.
EventLogRecord EventFilterStore::Record(std::size_t row) const {
    const auto bytes = RecordBytes(row);
    return bytes.empty() ? EventLogRecord{} : EventLogRecord::Decode(bytes);
}

std::string EventFilterStore::CellText(std::size_t row, int column) const {
    // The column is tested before the row, so a bad column gives its message even when the row
    // does not exist.
    if (column < 0 || column >= kEventColumnCount)
        return FormatText("Invalid Col: %d", column);
    if (row >= count_)
        return {};
    return EventCellText({records_.get() + row * recordSize_, recordSize_}, column);
}

std::string EventCellText(std::span<const std::uint8_t> record, int column) {
    if (column < 0 || column >= kEventColumnCount)
        return FormatText("Invalid Col: %d", column);
    // The reads below reach up to byte 16, the end of the device field, so kShortSize must not be
    // less than that.
    if (record.size() < EventLogRecord::kShortSize)
        return {};
    const std::uint8_t* p = record.data();
    switch (column) {
    case 0:
        return EventTimeText(LoadLe32(p + kTimeOffset));
    case 1: {
        const std::uint32_t deviceId = LoadLe32(p + kDeviceOffset);
        // Device 0 is shown as an empty cell; other ids are written in hexadecimal, so 255 appears
        // as "ff".
        return deviceId == 0 ? std::string() : FormatText("%x", deviceId);
    }
    case 2:
        return EventText(p[kCodeOffset]);
    case 3: {
        const std::uint16_t attendance = LoadLe16(p + kAttendanceOffset);
        return attendance == EventLogRecord::kNoAttendanceCode
                   ? std::string()
                   : FormatText("%x", static_cast<unsigned>(attendance));
    }
    // The range test above leaves only the remaining valid columns here, and they show the user
    // field in hexadecimal.
    default:
        return FormatText("%x", LoadLe32(p + kUserOffset));
    }
}

// Both times are read in the local zone, but the rounding inside MakeEventFilter is to UTC days,
// so the span can begin and end away from local midnight.
void ApplyEventFilter(EventFilterStore& store, const LocalDateTime& start, const LocalDateTime& end,
                      EventCategory category, const DeviceInfo* device) {
    store.Apply(MakeEventFilter(LocalToUtcSeconds(start), LocalToUtcSeconds(end), category),
                device);
}

std::string EventLogCaption(std::uint32_t deviceId, std::int32_t count) {
    return FormatText("Device %u(%d records)", deviceId, count);
}

} // namespace orvane

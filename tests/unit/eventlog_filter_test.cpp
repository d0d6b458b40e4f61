// The event-log filter and its store: day bounds from the pickers' local times on PCs in and
// out of UTC, which records pass, and the cell texts the list draws.

#include <gtest/gtest.h>

#include <limits>

#include "eventlog/event_filter.h"
#include "support/event_records.h"

namespace orvane {
namespace {

using test::EventLogBytes;
using test::EventSpec;
using test::ZoneGuard;

// Midnights (UTC) worked out by hand: 2024-03-09, -10, -11.
constexpr std::int32_t kMar09 = 1709942400;
constexpr std::int32_t kMar10 = 1710028800;
constexpr std::int32_t kMar11 = 1710115200;

DeviceInfo DeviceWith(std::int32_t type, const std::vector<EventSpec>& events) {
    DeviceInfo d;
    d.deviceId = 0x2A;
    d.deviceType = type;
    d.logCount = static_cast<std::int32_t>(events.size());
    d.logRecords = EventLogBytes(type == 1 ? 16 : 24, events);
    return d;
}

TEST(EventFilter, DayBoundsOnPcsInAndOutOfUtc) {
    const struct {
        const char* zone;
        LocalDateTime start, end;
        std::int32_t startBound, endBound;
    } kCases[] = {
        // One day on a UTC PC: that midnight to the next.
        {"UTC0", {2024, 3, 10, 0, 0, 0}, {2024, 3, 10, 23, 59, 59}, kMar10, kMar11},
        // The same day at UTC+5:30: local midnight is 18:30 UTC the day before, which
        // rounds down to that day's UTC midnight.
        {"XST-5:30", {2024, 3, 10, 0, 0, 0}, {2024, 3, 10, 23, 59, 59}, kMar09, kMar11},
        // An end that is a multiple of 86400 stays: on a UTC PC, and at UTC-5 where local
        // 19:00 is the UTC midnight.
        {"UTC0", {2024, 3, 10, 12, 0, 0}, {2024, 3, 11, 0, 0, 0}, kMar10, kMar11},
        {"EST5", {2024, 3, 10, 0, 0, 0}, {2024, 3, 10, 19, 0, 0}, kMar10, kMar11},
        {"EST5", {2024, 3, 10, 0, 0, 0}, {2024, 3, 10, 19, 0, 1}, kMar10, kMar11 + 86400},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.zone);
        const ZoneGuard zone(c.zone);
        EventFilterStore store;
        ApplyEventFilter(store, c.start, c.end, EventCategory::Door, nullptr);
        EXPECT_EQ(store.Filter().startBound, c.startBound);
        EXPECT_EQ(store.Filter().endBound, c.endBound);
        EXPECT_EQ(store.Filter().category, EventCategory::Door);
        EXPECT_EQ(store.RowCount(), 0u); // no device: the list is empty
    }
}

TEST(EventFilter, BoundsAreInclusiveAndSigned) {
    const DeviceInfo d = DeviceWith(4, {{.code = 1, .time = kMar10 - 1},
                                        {.code = 2, .time = kMar10},
                                        {.code = 3, .time = kMar11},
                                        {.code = 4, .time = kMar11 + 1},
                                        {.code = 5, .time = 0x80000000u},
                                        {.code = 6, .time = 0xFFFFFFFFu}});
    EventFilterStore store;
    store.Apply(MakeEventFilter(kMar10 + 5, kMar11 - 5, EventCategory::All), &d);
    ASSERT_EQ(store.RowCount(), 2u);
    EXPECT_EQ(store.Record(0).eventCode, 2);
    EXPECT_EQ(store.Record(1).eventCode, 3);

    // Times at and beyond 2^31 compare as negative values: pickers in 2038 to 2106 give
    // negative bounds (the low 32 bits) and take them.
    store.Apply(MakeEventFilter(0x80000000ll, 0xFFFFFFFFll, EventCategory::All), &d);
    EXPECT_EQ(store.Filter().startBound, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store.Filter().endBound, 0);
    ASSERT_EQ(store.RowCount(), 2u);
    EXPECT_EQ(store.CellText(0, 0), "2038-01-19 03:14:08");
    EXPECT_EQ(store.CellText(1, 0), "2106-02-07 06:28:15");

    // An end just short of 2^31 rounds to the largest bound, not past it to a negative one.
    EXPECT_EQ(MakeEventFilter(0, 0x7FFFFF00ll, EventCategory::All).endBound,
              std::numeric_limits<std::int32_t>::max());
}

TEST(EventFilter, CategoryKeepsDeviceOrderAndWholeRecords) {
    std::vector<EventSpec> events;
    for (int code : {73, 22, 26, 130, 70, 25, 69, 23, 74, 24, 71, 72})
        events.push_back({.code = static_cast<std::uint8_t>(code), .time = kMar10 + 60});
    const DeviceInfo d = DeviceWith(4, events);
    EventFilterStore store;
    store.Apply(MakeEventFilter(kMar10, kMar11, EventCategory::Enroll), &d);
    std::vector<int> kept;
    for (std::size_t row = 0; row < store.RowCount(); ++row)
        kept.push_back(store.Record(row).eventCode);
    EXPECT_EQ(kept, (std::vector<int>{73, 22, 70, 25, 23, 24, 71, 72}));
    // The records are copied whole, the uninterpreted bytes too.
    const auto third = std::span(d.logRecords).subspan(4 * 24, 24); // code 70
    EXPECT_TRUE(std::ranges::equal(store.RecordBytes(2), third));
    EXPECT_EQ(store.RecordSize(), 24u);

    store.Apply(MakeEventFilter(kMar10, kMar11, EventCategory::All), &d);
    EXPECT_EQ(store.RowCount(), events.size());
    store.Apply(MakeEventFilter(kMar10, kMar11, EventCategory::All), nullptr);
    EXPECT_EQ(store.RowCount(), 0u);
}

TEST(EventFilter, CellTexts) {
    const DeviceInfo d = DeviceWith(
        1, {{.code = 44, .attendance = 0xFFFF, .time = 0, .user = 4660, .device = 0},
            {.code = 38, .attendance = 0x1A, .time = 1700000000, .user = 0, .device = 0x2001ABCD},
            {.code = 130, .attendance = 0, .time = 86399, .user = 0xFFFFFFFF, .device = 7}});
    EventFilterStore store;
    store.Apply(
        MakeEventFilter(std::numeric_limits<std::int32_t>::min(), 0x7FFFFFFF, EventCategory::All),
        &d);
    ASSERT_EQ(store.RowCount(), 3u);
    const std::vector<std::vector<std::string>> kRows = {
        {"1970-01-01 00:00:00", "", "Verify Success(ID and PIN)", "", "1234"},
        {"2023-11-14 22:13:20", "2001abcd", "Unknown: 38", "1a", "0"},
        {"1970-01-01 23:59:59", "7", "Door Opened", "0", "ffffffff"},
    };
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        for (int column = 0; column < kEventColumnCount; ++column)
            EXPECT_EQ(store.CellText(row, column), kRows[row][static_cast<std::size_t>(column)])
                << row << "," << column;
    }
    EXPECT_EQ(store.CellText(0, 5), "Invalid Col: 5");
    EXPECT_EQ(store.CellText(0, -1), "Invalid Col: -1");
    EXPECT_EQ(store.CellText(3, 0), ""); // past the last row
    EXPECT_EQ(kEventColumns[3].caption, "T&A Event");
}

TEST(EventFilter, OnlyRecordsThatArrivedAreShown) {
    // A read that failed after 2 of 5 records keeps the count and the 2 records.
    DeviceInfo d = DeviceWith(1, {{.code = 1, .time = kMar10}, {.code = 2, .time = kMar10}});
    d.logCount = 5;
    EXPECT_EQ(HeldRecordCount(d), 2u);
    EventFilterStore store;
    store.Apply(MakeEventFilter(kMar10, kMar11, EventCategory::All), &d);
    EXPECT_EQ(store.RowCount(), 2u);
    d.logCount = -3;
    EXPECT_EQ(HeldRecordCount(d), 0u);
}

TEST(EventFilter, CaptionGivesDeviceAndCount) {
    EXPECT_EQ(EventLogCaption(4000000000u, 0), "Device 4000000000(0 records)");
    EXPECT_EQ(EventLogCaption(12, 345), "Device 12(345 records)");
}

} // namespace
} // namespace orvane

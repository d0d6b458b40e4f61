// The event-log file against bytes laid out in the test from the documented offsets, and
// every way a file can be cut, altered or lie about its count.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/result_codes.h"
#include "eventlog/event_filter.h"
#include "eventlog/event_log_file.h"
#include "support/event_records.h"
#include "support/temp_folder.h"

// The largest single allocation while a test watches, to show that a file's count is checked
// before anything is allocated for it.
namespace {
std::atomic<bool> gWatching{false};
std::atomic<std::size_t> gLargest{0};
} // namespace

// The replacements pair malloc with free; the compiler cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (gWatching.load()) {
        std::size_t seen = gLargest.load();
        while (n > seen && !gLargest.compare_exchange_weak(seen, n)) {
        }
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace orvane {
namespace {

using test::Bytes;
using test::EventLogBytes;
using test::Put32;
using test::ReadBytes;
using test::WriteBytes;

constexpr std::uint32_t kId = 0x01020304;

const std::vector<test::EventSpec> kEvents = {
    {.code = 130, .attendance = 2, .time = 1700000000, .user = 77, .device = kId},
    {.code = 22, .time = 1700000100, .user = 0, .device = 0},
    {.code = 249, .attendance = 0xFFFF, .time = 1700000200, .user = 4660, .device = 5}};

// A file built by hand: the device entry (only ID, type and count set), the byte sum, the
// records.
Bytes HandBuiltFile(std::int32_t type, std::int32_t count, const Bytes& records) {
    Bytes file(228, 0);
    Put32(file, 4, kId);
    Put32(file, 8, static_cast<std::uint32_t>(type));
    Put32(file, 148, static_cast<std::uint32_t>(count));
    std::uint32_t sum = 0;
    for (const auto b : records)
        sum += b;
    Put32(file, 224, sum);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

DeviceInfo DeviceWithLog(std::int32_t type, const Bytes& records, std::int32_t count) {
    DeviceInfo d;
    d.deviceId = kId;
    d.deviceType = type;
    d.logCount = count;
    d.logRecords = records;
    return d;
}

class EventLogFileTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    std::filesystem::path file = folder / "device.log";
};

TEST_F(EventLogFileTest, SaveWritesTheLayoutByteForByte) {
    const Bytes records = EventLogBytes(24, kEvents);
    ASSERT_EQ(SaveEventLogFile(DeviceWithLog(4, records, 3), file), 0);
    const Bytes written = ReadBytes(file);
    EXPECT_EQ(written.size(), 300u); // 228 + 3 × 24
    EXPECT_EQ(test::Hex(written), test::Hex(HandBuiltFile(4, 3, records)));

    // A 16-byte type; the 4 bytes at 152 are zero.
    DeviceInfo d = DeviceWithLog(7, EventLogBytes(16, kEvents), 3);
    d.ipAddress = 0x0A0B0C0D;
    d.status = 8;
    ASSERT_EQ(SaveEventLogFile(d, file), 0);
    const Bytes small = ReadBytes(file);
    ASSERT_EQ(small.size(), 228u + 48u);
    EXPECT_EQ(test::Get32(small, 152), 0u);
    EXPECT_EQ(test::Get32(small, 144), 8u);
    EXPECT_EQ(Bytes(small.begin() + 228, small.end()), EventLogBytes(16, kEvents));
    EXPECT_TRUE(folder.Files() == std::vector<std::string>{"device.log"}) << "temporary file left";
}

TEST_F(EventLogFileTest, LoadFillsTheSpareRecord) {
    const Bytes records = EventLogBytes(24, kEvents);
    Bytes bytes = HandBuiltFile(4, 3, records);
    Put32(bytes, 152, 0xDEADBEEF); // where the records once lay in memory: ignored
    WriteBytes(file, bytes);
    DeviceInfo spare;
    ASSERT_EQ(LoadEventLogFile(file, spare), 0);
    EXPECT_EQ(spare.deviceId, kId);
    EXPECT_EQ(spare.deviceType, 4);
    EXPECT_EQ(spare.logCount, 3);
    EXPECT_EQ(spare.logRecords, records);

    // Saved again and reopened, the rows are the same in the same order.
    ASSERT_EQ(SaveEventLogFile(spare, folder / "again.log"), 0);
    DeviceInfo again;
    ASSERT_EQ(LoadEventLogFile(folder / "again.log", again), 0);
    EventFilterStore a, b;
    const auto all = MakeEventFilter(0, 0x7FFFFFFF, EventCategory::All);
    a.Apply(all, &spare);
    b.Apply(all, &again);
    ASSERT_EQ(a.RowCount(), 3u);
    ASSERT_EQ(b.RowCount(), 3u);
    for (std::size_t row = 0; row < 3; ++row) {
        for (int column = 0; column < kEventColumnCount; ++column)
            EXPECT_EQ(a.CellText(row, column), b.CellText(row, column));
    }
    EXPECT_EQ(a.CellText(2, 2), "Enter Admin Menu");
}

TEST_F(EventLogFileTest, BrokenFilesAreRefusedAndLeaveTheSpareEmpty) {
    const Bytes records = EventLogBytes(24, kEvents);
    const Bytes good = HandBuiltFile(4, 3, records);
    Bytes altered = good;
    altered[228 + 30] ^= 0x01;
    const struct {
        const char* what;
        Bytes bytes;
        int expected;
    } kCases[] = {
        {"empty", {}, kFileShortRead},
        {"cut in the header", Bytes(good.begin(), good.begin() + 100), kFileShortRead},
        {"cut in the checksum", Bytes(good.begin(), good.begin() + 226), kFileShortRead},
        {"cut in the records", Bytes(good.begin(), good.end() - 1), kFileShortRead},
        {"one record byte changed", altered, kFileChecksumMismatch},
        {"a count of one more than held", HandBuiltFile(4, 4, records), kFileShortRead},
        {"a count far above what is held", HandBuiltFile(4, 1000, records), kFileShortRead},
        {"a negative count", HandBuiltFile(4, -1, records), kFileShortRead},
        {"the largest count", HandBuiltFile(4, 0x7FFFFFFF, records), kFileShortRead},
        {"a count that wraps 32 bits", HandBuiltFile(4, 0x0AAAAAAB, records), kFileShortRead},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file, c.bytes);
        DeviceInfo spare = DeviceWithLog(4, records, 3); // the file opened before
        gLargest = 0;
        gWatching = true;
        const int rc = LoadEventLogFile(file, spare);
        gWatching = false;
        EXPECT_EQ(rc, c.expected);
        EXPECT_LE(gLargest.load(), 4096u) << "allocated for a count the file cannot hold";
        EXPECT_EQ(spare.deviceId, 0u);
        EXPECT_EQ(spare.deviceType, 0);
        EXPECT_EQ(spare.logCount, 0);
        EXPECT_TRUE(spare.logRecords.empty());
    }
    DeviceInfo spare = DeviceWithLog(4, records, 3);
    EXPECT_EQ(LoadEventLogFile(folder / "missing.log", spare), kFileCannotOpen);
    EXPECT_EQ(spare.logCount, 0);
    EXPECT_EQ(SaveEventLogFile(DeviceWithLog(4, records, 3), folder / "no" / "x.log"),
              kFileCannotOpen);
}

TEST_F(EventLogFileTest, SaveKeepsOnlyRecordsThatArrived) {
    // A read that failed after 2 of 5 records: the file says 2 and holds 2.
    const Bytes two = EventLogBytes(16, {kEvents[0], kEvents[1]});
    ASSERT_EQ(SaveEventLogFile(DeviceWithLog(1, two, 5), file), 0);
    EXPECT_EQ(test::Hex(ReadBytes(file)), test::Hex(HandBuiltFile(1, 2, two)));
}

} // namespace
} // namespace orvane

/*
 * Saves one device's log as a single file and loads it back: the device entry, a checksum, then
 * the raw records. Saving builds the 228 bytes of head in memory and writes them before the
 * records. Loading checks the count against the file size and the records against the checksum,
 * and hands the result to the caller's spare entry only when both hold.
 */
#include "eventlog/event_log_file.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/bytes.h"
#include "core/fd.h"
#include "core/replace_file.h"
#include "eventlog/event_filter.h"
#include "link/records/device_family.h"
#include "registry/device_file.h"

namespace orvane {
namespace {

// Both directions treat the first kDeviceEntrySize bytes as the entry and put the checksum at
// kEventLogHeaderSize, so the two sizes must agree.
static_assert(kEventLogHeaderSize == kDeviceEntrySize);

int LoadInto(const std::filesystem::path& path, DeviceInfo& spare) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return kFileCannotOpen;
    // The old log is released before the new one is allocated, so the two are not held together.
    if (spare.logCount > 0 && !spare.logRecords.empty())
        spare = DeviceInfo{};

    std::array<std::uint8_t, kEventLogRecordsOffset> head{};
    if (ReadUpTo(fd.Get(), head.data(), head.size()) != head.size())
        return kFileShortRead;
    DeviceInfo loaded = DecodeDeviceEntry(
        std::span<const std::uint8_t, kDeviceEntrySize>(head.data(), kDeviceEntrySize));
    const std::uint32_t checksum = LoadLe32(head.data() + kEventLogHeaderSize);

    // The count is checked against what the file holds before anything is allocated for it.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || loaded.logCount < 0)
        return kFileShortRead;
    const std::uint64_t need = std::uint64_t(loaded.logCount) * EventRecordSize(loaded.deviceType);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The first test keeps the unsigned subtraction from wrapping: a file of 100 bytes would
    // otherwise seem to have vast room for records.
    if (size < kEventLogRecordsOffset || need > size - kEventLogRecordsOffset)
        return kFileShortRead;

    loaded.logRecords.resize(static_cast<std::size_t>(need));
    if (ReadUpTo(fd.Get(), loaded.logRecords.data(), loaded.logRecords.size()) != need)
        return kFileShortRead;
    if (EventLogChecksum(loaded.logRecords) != checksum)
        return kFileChecksumMismatch;
    spare = std::move(loaded);
    return 0;
}

} // namespace

std::uint32_t EventLogChecksum(std::span<const std::uint8_t> records) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : records)
        sum += b;
    return sum;
}

int SaveEventLogFile(const DeviceInfo& device, const std::filesystem::path& path) {
    const std::size_t held = HeldRecordCount(device);
    const std::span<const std::uint8_t> records(device.logRecords.data(),
                                                held * EventRecordSize(device.deviceType));
    DeviceInfo entry = device.RowCopy();
    // If 1000 records were announced but 400 are held, 400 is written; with 1000 the load would
    // find the file too short.
    entry.logCount = static_cast<std::int32_t>(held);
    std::array<std::uint8_t, kEventLogRecordsOffset> head{};
    // The entry's offset 152 (where the records lay in memory) is written as zeros.
    EncodeDeviceEntry(entry,
                      std::span<std::uint8_t, kDeviceEntrySize>(head.data(), kDeviceEntrySize));
    StoreLe32(head.data() + kEventLogHeaderSize, EventLogChecksum(records));

    ReplacementFile file(path);
    if (!file.Open())
        return kFileCannotOpen;
    if (!file.Write(head) || !file.Write(records) || !file.Flush())
        return kFileShortWrite;
    if (!file.Commit())
        return kFileCannotOpen;
    return 0;
}

int LoadEventLogFile(const std::filesystem::path& path, DeviceInfo& spare) {
    const int rc = LoadInto(path, spare);
    // LoadInto returns before its own clearing when the file cannot be opened, so the old log is
    // dropped here.
    if (rc != 0)
        spare = DeviceInfo{}; // a failed load leaves the spare record empty
    return rc;
}

} // namespace orvane

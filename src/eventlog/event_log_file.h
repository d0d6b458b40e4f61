#pragma once
// The event-log file (".log"): one device's complete log as last read. Little-endian, no
// padding:
//
//     0  224 bytes  the device's entry as the device information file stores it; a reader
//                   uses deviceId (4), deviceType (8) and logCount (148, signed). The 4 bytes
//                   at 152 are written as zeros and ignored when read.
//   224  u32        byte sum of the record area, each byte 0 to 255, modulo 2^32
//   228  logCount × EventRecordSize(deviceType) bytes, the records as the terminal sent them
//
// Nothing follows the record area.

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result_codes.h"
#include "registry/device_info.h"

namespace orvane {

inline constexpr std::size_t kEventLogHeaderSize = 224;
inline constexpr std::size_t kEventLogRecordsOffset = 228;

// The byte sum of a record area.
std::uint32_t EventLogChecksum(std::span<const std::uint8_t> records);

// Writes `device`'s log to `path` through a temporary file that replaces the target only when
// complete, so a failed save keeps the previous file. The file holds the records the entry
// holds (HeldRecordCount), and its count says so. 0, kFileCannotOpen or kFileShortWrite.
[[nodiscard]] int SaveEventLogFile(const DeviceInfo& device, const std::filesystem::path& path);

// Reads the file at `path` into `spare` (the device list's spare record). `spare` is cleared
// first when it holds records, and is left cleared on every failure. 0, kFileCannotOpen,
// kFileShortRead (a cut header or record area, or a count that is negative or needs more
// bytes than the file holds: refused before anything is allocated for it) or
// kFileChecksumMismatch.
[[nodiscard]] int LoadEventLogFile(const std::filesystem::path& path, DeviceInfo& spare);

} // namespace orvane

#pragma once
// The device information file (".devinfo"): the used slots of the device list behind a
// 68-byte header. Little-endian throughout.
//
//   header   0  u32 version (1, not checked when reading)
//            4  u32 n, the number of slot records
//            8  56 zero bytes
//           64  u32 byte sum of the n slot records
//   then n slot records of 2088 bytes, in slot order.
//
// A device entry's bytes 160..163, zero in older files, hold the local address its device was
// found through (DeviceInfo::foundThrough); readers that do not know it see a reserved zero
// area with one value in it and lose nothing.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/result_codes.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr std::size_t kDeviceFileHeaderSize = 68;
inline constexpr std::size_t kSlotRecordSize = 2088;
inline constexpr std::size_t kDeviceEntrySize = 224;
inline constexpr std::uint32_t kDeviceFileVersion = 1;

// One device entry (224 bytes) and one slot record (2088 bytes).
void EncodeDeviceEntry(const DeviceInfo& info, std::span<std::uint8_t, kDeviceEntrySize> out);
DeviceInfo DecodeDeviceEntry(std::span<const std::uint8_t, kDeviceEntrySize> in);
void EncodeSlotRecord(const DeviceSlot& slot, std::span<std::uint8_t, kSlotRecordSize> out);
DeviceSlot DecodeSlotRecord(std::span<const std::uint8_t, kSlotRecordSize> in);

// The whole file for the list as it is now.
std::vector<std::uint8_t> EncodeDeviceFile(const CDeviceList& list);

// Writes the list to `path` through a temporary file in the same folder that replaces the
// target only when complete. 0, kFileCannotOpen or kFileShortWrite; on failure the previous
// file is unchanged. A new file gets `newFileMode` (less the umask); an existing one keeps its
// mode.
[[nodiscard]] int SaveDeviceFile(const CDeviceList& list, const std::filesystem::path& path,
                                 unsigned newFileMode = 0666);

// The list as the file would hold it, with every event-log count 0: equal for two lists that
// differ in nothing but the logs read since the load (which the file never keeps).
std::vector<std::uint8_t> ListContents(const CDeviceList& list);

// Replaces the list with the file's slots. 0, kFileCannotOpen, kFileShortRead,
// kFileChecksumMismatch or kDeviceFileOutOfRange; on failure the list is unchanged.
[[nodiscard]] int LoadDeviceFile(CDeviceList& list, const std::filesystem::path& path);

} // namespace orvane

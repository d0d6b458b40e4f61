#pragma once
// Reading a terminal's whole event log into its entry of the device list, as a worker: the
// desktop program runs it behind its progress dialog, the command line on the console.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/clock.h"
#include "core/worker_host.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr std::string_view kSelectDeviceMessage = "Please select a device first!";
inline constexpr std::string_view kNoDeviceInfoMessage = "Cannot get the device info!";
inline constexpr std::string_view kCannotConnectMessage = "Cannot connect to the device!";
inline constexpr std::string_view kCannotReadLogMessage = "Cannot read log records!";

// The most records a read takes: a terminal that reports more is refused before anything is
// allocated (4194304 records: 96 MiB of 24-byte records, far beyond what a terminal keeps).
inline constexpr std::uint32_t kMaxEventLogRecords = 1u << 22;

// A whole read may take kLogReadBaseAllowance, and one second more for every
// kLogReadFloorRate records the terminal reports: a terminal that sends its log a record at a
// time, each batch just inside its own wait, cannot hold a read (or a collection of many
// terminals) for days. The largest log allowed (kMaxEventLogRecords) gets about 5 hours 50
// minutes.
inline constexpr std::chrono::seconds kLogReadBaseAllowance{60};
inline constexpr std::uint32_t kLogReadFloorRate = 200; // records a second
std::chrono::milliseconds LogReadAllowance(std::uint32_t count);

// Reads the event log of the listed device `deviceId`. An RS485 slave is read through its
// parent's address and port, with its own ID in every frame. Caption "Read Event Log", status
// line 1 "Reading the event log of Device %u.", progress over the records received.
//
// The count (command 20), then batches of records (18 or 24 by the device type; parameter 0,
// then 1) until they reach the count. The old records are released once the count is known;
// the entry's logCount becomes the count and its logRecords the records received.
// Failures, each shown in a message box:
//  - device or its parent not listed: kNoDeviceInfoMessage, nothing changed; kDeviceNotListed;
//  - no connection: kCannotConnectMessage, DEVICE_CANNOT_CONNECT set; the connect's code;
//  - the count fails or is above kMaxEventLogRecords: kCannotReadLogMessage, the log as before;
//  - a batch fails, carries no records before the count is reached, carries fewer bytes than
//    the records it announces or more than the room left: kCannotReadLogMessage; the new count
//    stays and logRecords holds only the records that arrived whole;
//  - the read outlasts LogReadAllowance(count): kCannotReadLogMessage, kErrLogReadTooSlow,
//    the records that arrived whole kept as for a failed batch.
// After every attempt that got a connection DEVICE_CANNOT_CONNECT is cleared. Returns 0 or the
// failure's code.
[[nodiscard]] int ReadEventLogWorker(WorkerHost& host, CDeviceList& list, std::uint32_t deviceId,
                                     std::string_view localAddress,
                                     const Clock& clock = RealClock());

} // namespace orvane

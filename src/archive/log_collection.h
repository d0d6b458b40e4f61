#pragma once
// Collecting the logs of many terminals into the archive: each terminal's whole log is read
// (the event-log read the window and `log read` use, each on its own connection), then merged
// in one transaction. Several terminals are read at once; the slaves of one parent and the
// parent itself are read one after another, since they share the parent's connection. The
// reads are merged one after another by a writer of their own while the next ones are read.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/log_archive.h"
#include "core/clock.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr unsigned kDefaultCollectJobs = 8;

struct CollectOutcome {
    std::uint32_t deviceId = 0;
    // 0 when the log was read and archived; else the read's code, or kCollectNotRead when the
    // collection stopped before it, or kCollectNotArchived when the archive refused the read.
    int result = 0;
    std::string failure; // the message with its reason, or the archive's line
    MergeCounts counts;  // read and new records when archived
};

inline constexpr int kCollectNotRead = 1;
inline constexpr int kCollectNotArchived = 2;

// The read a listed device's entry holds after its log was read: its records, and the terminal
// with its product and the address it was read at (a slave's parent's). `device` must outlive
// the result, which refers to its records.
ArchiveRead ArchiveReadOf(const CDeviceList& list, const DeviceInfo& device,
                          std::int64_t collectedAt);

// The line that tells how one terminal's collection went: "ID  N read  M new", or
// "ID  failed  why". Both front ends show it, one line per terminal.
std::string CollectOutcomeLine(const CollectOutcome& outcome);

// The status line while a terminal is read: "Reading the event log of Device ID."
std::string CollectStartedLine(std::uint32_t deviceId);

// What a collection tells as it goes; calls come from the reading threads and the writer, one
// at a time. `finished` comes once the read is archived, or has failed.
struct CollectProgress {
    std::function<void(std::uint32_t deviceId)> started;
    std::function<void(const CollectOutcome&)> finished;
};

// Reads and archives the listed devices `ids` (main devices and slaves), `jobs` at a time.
// Once `stop` says so no further terminal is started, and a read that ends afterwards is not
// archived; a read that ended before it is archived all the same. Returns one outcome per ID, in
// the order of `ids`. The list's entries are changed as a read changes them, except that their
// records are let go once read (the writer holds them until they are archived).
std::vector<CollectOutcome> CollectLogs(CDeviceList& list, std::span<const std::uint32_t> ids,
                                        LogArchive& archive, std::string_view localAddress,
                                        unsigned jobs, const std::function<bool()>& stop,
                                        const CollectProgress& progress = {},
                                        const Clock& clock = RealClock());

} // namespace orvane

#pragma once
// Watching a site: every interval a subnet search, then the settings of the devices that are
// new, came back or whose search reply differs from their record are read, and each device's
// state is kept (first and last seen, online or offline, the last known record). Each cycle
// reports what changed as events.
//
// The watch works on records of its own, never on the device list: a cycle may run on a
// worker while the list belongs to another thread. The owner of the list copies the records
// into it with UpdateList when it chooses (the command line at its end, the window between
// cycles). One cycle at a time: RunCycle; Run repeats it every interval until a stop request.
// A watch is paused by not starting its next cycle: nothing is held between cycles, so the
// window's own commands use the port meanwhile. A watch is not locked: Devices and UpdateList
// are called between cycles, by the thread that runs them or once it has finished one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "core/worker_host.h"
#include "discovery/search_workers.h"
#include "discovery/watch_events.h"
#include "link/udp/discovery.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr std::chrono::seconds kDefaultWatchInterval{10};
// A cycle is at least the search window; a shorter interval cannot be kept.
inline constexpr std::chrono::seconds kMinimumWatchInterval{5};
inline constexpr int kDefaultOfflineAfter = 3;

// How a cycle reaches the terminals. `search` runs one subnet search into `results` (the
// replies of the search window, in arrival order) and returns 0, or the code that kept it from
// running; `read` reads one device's settings into its record with ReadNetworkConfig's
// contract; `endCycle` (may be empty) releases what the cycle held, so that nothing is held
// between cycles.
struct WatchSteps {
    std::function<int(SearchResults& results)> search;
    std::function<int(DeviceInfo& device)> read;
    std::function<void()> endCycle;
};

// The steps over one UDP socket bound to `endpoint`, opened by the search and closed at the
// end of the cycle; `clock` times the search window and the reads. With the endpoint's
// adapter addresses, a socket on each: the search goes out on all at once and each device is
// read through the adapter it answered on.
WatchSteps SubnetWatchSteps(const DiscoveryEndpoint& endpoint, const Clock& clock = RealClock());

struct WatchOptions {
    int offlineAfter = kDefaultOfflineAfter; // missed searches in a row, at least 1
};

struct WatchCycle {
    std::uint64_t number = 0; // 1 for the first cycle
    WallTime time{};          // when the cycle started
    int searchCode = 0;       // not 0: the search could not run, and nothing counted as missed
    int replies = 0;          // search replies, not devices
    bool stopped = false;     // a stop request cut the reads short; they follow next cycle
    std::vector<WatchEvent> events;
};

class SiteWatch {
public:
    using WallNow = std::function<WallTime()>;

    // `clock` times the intervals; `wallNow` stamps the events (the system clock by default).
    SiteWatch(WatchSteps steps, WatchOptions options, const Clock& clock = RealClock(),
              WallNow wallNow = {});

    // Takes the listed main devices as known: they raise no `appeared`, and go offline when
    // they miss the searches. Call before the first cycle.
    void Seed(const CDeviceList& list);

    // One cycle: the search, the state of every device, the reads, then the events in watched
    // order (per device appeared, back or offline, then changed), address conflicts last. A
    // stop request is seen between reads.
    WatchCycle RunCycle(WorkerHost& host);

    // Repeats RunCycle every `interval` (start to start; at once when a cycle took longer),
    // calling `onCycle` after each, until a stop request. The wait between cycles is the
    // clock's and sees the stop request within a fifth of a second.
    void Run(WorkerHost& host, std::chrono::seconds interval,
             const std::function<void(const WatchCycle&)>& onCycle);

    // Copies of the watched main devices' states, in the order they became known (list
    // order, then arrival).
    std::vector<WatchedDevice> Devices() const;

    // Copies the last known records into `list`: a listed device takes its record's settings
    // (its slaves and event log stay), a new one is added. True when the list changed.
    bool UpdateList(CDeviceList& list) const;

private:
    struct Entry {
        WatchedDevice state;
        DeviceInfo known;        // the record the next changes are measured against
        bool knownValid = false; // `known` was read (or listed as read)
        bool replied = false;    // to this cycle's search
        bool readDue = false;    // to be read: new, back, reply differs, or its read failed
        // This cycle's events, reported at its end.
        bool appeared = false;
        bool back = false;
        bool wentOffline = false;
        std::vector<WatchFieldChange> changes;
    };
    struct Conflict {
        std::uint32_t address = 0;
        std::vector<std::uint32_t> deviceIds;
        bool operator==(const Conflict&) const = default;
    };

    Entry* Find(std::uint32_t deviceId);
    void TakeReplies(WallTime now);
    bool ReadDue(WorkerHost& host); // false when a stop request cut the reads short
    void TakeConflicts(WatchCycle& cycle);

    WatchSteps steps_;
    WatchOptions options_;
    const Clock& clock_;
    WallNow wallNow_;
    std::uint64_t cycles_ = 0;
    std::vector<Entry> entries_;      // at most MAX_DEVICE_SLOTS, like the list
    std::vector<Conflict> conflicts_; // the last cycle's, so that each is reported once
    SearchResults results_;           // reused every cycle
};

} // namespace orvane

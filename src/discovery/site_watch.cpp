/*
 * Polls terminals by repeated search and turns what differs from the cycle before into events.
 * RunCycle drives it: the search fills results_, TakeReplies updates each entry's presence,
 * ReadDue fetches settings where a reply gave reason to, the sockets are released, and the flags
 * gathered on the entries become events and are cleared. An entry keeps two records, the latest
 * one and the baseline that setting changes are measured against. Both last from cycle to cycle,
 * so Seed must come before the first cycle if listed devices are not to be announced as new.
 * UpdateList carries the latest records into a device list.
 */
#include "discovery/site_watch.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/ipv4_text.h"
#include "discovery/site_diagnosis.h"
#include "registry/network_config.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Any value but 0 and 1 gives an empty text, which ChangedFields takes as not read: DHCP going
// from -1 to 1 is no change, from 0 to 1 it is "off" to "on".
std::string OnOffText(std::int32_t value) {
    return value == 1 ? "on" : value == 0 ? "off" : "";
}

// Only -1 stands for not read; 0 gives "0" and takes part in the comparison.
std::string NumberText(std::int32_t value) {
    return value == -1 ? "" : std::to_string(value);
}

// The settings a change is reported for, in the order the settings show them: the JSON
// field, the caption, and the value as text (empty when not read).
struct WatchedField {
    std::string_view field;
    std::string_view caption;
    std::string (*text)(const DeviceInfo&);
};

// The lambdas capture nothing, so they convert to the plain function pointers of the table. The
// row order is the order of the changes within an event.
const WatchedField kWatchedFields[] = {
    {"deviceType", "Device Type", [](const DeviceInfo& d) { return std::to_string(d.deviceType); }},
    {"dhcp", "DHCP", [](const DeviceInfo& d) { return OnOffText(d.dhcp); }},
    {"ipAddress", "IP", [](const DeviceInfo& d) { return FormatIpv4(d.ipAddress); }},
    {"port", "Port No", [](const DeviceInfo& d) { return NumberText(d.port); }},
    {"subnetMask", "Subnet", [](const DeviceInfo& d) { return FormatIpv4(d.subnetMask); }},
    {"gateway", "Gateway", [](const DeviceInfo& d) { return FormatIpv4(d.gateway); }},
    {"serverMode", "Use Server", [](const DeviceInfo& d) { return OnOffText(d.serverMode); }},
    {"serverIp", "Server IP", [](const DeviceInfo& d) { return FormatIpv4(d.serverIp); }},
    {"serverPort", "Server Port No", [](const DeviceInfo& d) { return NumberText(d.serverPort); }},
};

// The settings that differ between two records of one device; a value not read on either
// side is no change.
std::vector<WatchFieldChange> ChangedFields(const DeviceInfo& before, const DeviceInfo& after) {
    std::vector<WatchFieldChange> changes;
    for (const WatchedField& f : kWatchedFields) {
        std::string old = f.text(before);
        std::string now = f.text(after);
        // Comparing texts keeps one rule for all field types. A port going from 5005 to 5006 is
        // reported with both numbers; one going from -1 to 5006 is skipped because the old text is
        // empty.
        if (old.empty() || now.empty() || old == now)
            continue;
        changes.push_back({f.field, f.caption, std::move(old), std::move(now)});
    }
    return changes;
}

// Whether a search reply says something the record does not: the record is then read again.
bool ReplyDiffers(const DeviceInfo& d, const SearchEntry& e) {
    // These are the fields TakeReplies copies from the reply, so an unchanged device matches again
    // in the next cycle. The status bit counts as a difference, so a record marked as unread is
    // read again even when every value agrees.
    return d.deviceType != e.deviceType || d.ipAddress != e.address || d.port != e.port ||
           d.dhcp != e.dhcp || d.serverMode != e.useServer || d.serverIp != e.serverAddress ||
           (d.status & DEVICE_CANNOT_READ_CONFIG) != 0;
}

// Everything a list row and the device file keep of a main device, the event log aside.
bool SameRecord(const DeviceInfo& a, const DeviceInfo& b) {
    // logCount and logRecords are left out on purpose: the watch's records come from RowCopy,
    // which carries no log records, and a device with a log would otherwise look changed at every
    // UpdateList.
    return a.deviceId == b.deviceId && a.deviceType == b.deviceType && a.ipAddress == b.ipAddress &&
           a.subnetMask == b.subnetMask && a.gateway == b.gateway && a.macText == b.macText &&
           a.port == b.port && a.modelText == b.modelText && a.firmwareText == b.firmwareText &&
           a.dhcp == b.dhcp && a.serverMode == b.serverMode && a.serverIp == b.serverIp &&
           a.serverPort == b.serverPort && a.timeSync == b.timeSync && a.status == b.status &&
           a.rs485Mode == b.rs485Mode && a.foundThrough == b.foundThrough;
}

// The socket of one cycle, opened by the search and closed at the cycle's end; for a watch over
// every adapter, a socket on each and the adapter each device answered through.
struct SubnetLink {
    DiscoveryEndpoint endpoint;
    // Borrowed from the caller of SubnetWatchSteps; it must outlive the steps.
    const Clock* clock = nullptr;
    UdpSocket socket;
    IPPacket packet;
    Ipv4Endpoint sender;
    AdapterSockets adapters;
    std::map<std::uint32_t, std::uint32_t> answeredThrough; // device ID -> adapter address
};

int SearchEveryAdapter(SubnetLink& link, SearchResults& results) {
    if (link.adapters.Count() == 0) {
        const int rc = link.adapters.Open(link.endpoint.adapterAddresses, link.endpoint.targets);
        if (rc != 0)
            return rc;
        // The sockets are opened anew in each cycle, so the clock has to be set on them each time.
        for (std::size_t i = 0; i < link.adapters.Count(); ++i)
            link.adapters.Socket(i).SetClock(*link.clock);
    }
    // A device may answer through another adapter than in the last cycle, so the old routes are
    // dropped before the new replies are entered.
    link.answeredThrough.clear();
    for (const AdapterEntry& found : SearchAdapters(link.adapters)) {
        // The result array has a fixed size; replies beyond it are dropped together with their
        // adapter.
        if (results.count == results.entries.size())
            break;
        results.entries[results.count++] = found.entry;
        // emplace keeps the first entry for a device ID. TakeReplies also counts only a device's
        // first reply, so the adapter and the values come from the same reply.
        link.answeredThrough.emplace(found.entry.deviceId, found.adapter);
    }
    return 0;
}

// Reads the device's settings through the adapter its reply came in on, which it then keeps as
// the adapter it was found through.
int ReadThroughItsAdapter(SubnetLink& link, DeviceInfo& device) {
    const auto through = link.answeredThrough.find(device.deviceId);
    // Set before For is called, so that the socket is chosen for a record that already names the
    // current adapter. A device without an entry keeps the adapter it had.
    if (through != link.answeredThrough.end())
        device.foundThrough = through->second;
    return ReadNetworkConfig(device, link.adapters.For(device));
}

} // namespace

WatchSteps SubnetWatchSteps(const DiscoveryEndpoint& endpoint, const Clock& clock) {
    // The three steps share this link, and std::function needs copyable callables, so each holds a
    // shared_ptr. The link lives until the last copy of the steps is gone.
    auto link = std::make_shared<SubnetLink>();
    link->endpoint = endpoint;
    link->clock = &clock;
    WatchSteps steps;
    steps.search = [link](SearchResults& results) {
        if (!link->endpoint.adapterAddresses.empty())
            return SearchEveryAdapter(*link, results);
        if (!link->socket.Valid()) {
            // A code other than 0 becomes the cycle's searchCode, and RunCycle then skips the
            // replies and the reads.
            const int rc = OpenWorkerSocket(link->endpoint, link->socket);
            if (rc != 0)
                return rc;
            link->socket.SetClock(*link->clock);
        }
        return SearchSubnet(link->socket, link->packet, link->sender, results);
    };
    steps.read = [link](DeviceInfo& device) {
        if (link->adapters.Count() > 0)
            return ReadThroughItsAdapter(*link, device);
        // A read relies on the socket the search opened. Without one the record is marked as
        // unread and a failure is returned, so ReadDue leaves the device due.
        if (!link->socket.Valid()) {
            device.status |= DEVICE_CANNOT_READ_CONFIG;
            return kDiscoveryNoReply;
        }
        return ReadNetworkConfig(device, link->socket);
    };
    // RunCycle calls this after a failed search and after a stop request too, so either kind of
    // socket may be unopened here.
    steps.endCycle = [link] {
        link->socket.Close();
        link->adapters.Close();
    };
    return steps;
}

SiteWatch::SiteWatch(WatchSteps steps, WatchOptions options, const Clock& clock, WallNow wallNow)
    : steps_(std::move(steps)), options_(options), clock_(clock), wallNow_(std::move(wallNow)) {
    // Calling an empty std::function would throw, so a missing wallNow is replaced before the
    // first cycle uses it.
    if (!wallNow_)
        wallNow_ = [] { return std::chrono::system_clock::now(); };
    // TakeReplies raises the miss count before comparing it for equality, so the count is at least
    // 1 there; with offlineAfter at 0 no device would ever go offline.
    options_.offlineAfter = std::max(options_.offlineAfter, 1);
}

void SiteWatch::Seed(const CDeviceList& list) {
    for (const auto& slot : list.Slots()) {
        // An ID that is already watched is skipped, so a second call or a repeated ID adds no
        // second entry.
        if (!slot.inUse || Find(slot.mainInfo.deviceId))
            continue;
        Entry entry;
        entry.state.deviceId = slot.mainInfo.deviceId;
        entry.state.record = slot.mainInfo.RowCopy();
        entry.known = entry.state.record;
        // A record that was never read is no baseline. Its first successful read then sets one
        // without reporting changes.
        entry.knownValid = (entry.known.status & DEVICE_CANNOT_READ_CONFIG) == 0;
        entries_.push_back(std::move(entry));
    }
}

// The pointer leads into entries_ and is invalid once an entry is added.
SiteWatch::Entry* SiteWatch::Find(std::uint32_t deviceId) {
    for (Entry& e : entries_) {
        if (e.state.deviceId == deviceId)
            return &e;
    }
    return nullptr;
}

std::vector<WatchedDevice> SiteWatch::Devices() const {
    std::vector<WatchedDevice> devices;
    devices.reserve(entries_.size());
    for (const Entry& e : entries_)
        devices.push_back(e.state);
    return devices;
}

// Works in two passes: the replies mark their devices as present, then each entry left unmarked
// counts one miss.
void SiteWatch::TakeReplies(const WallTime now) {
    for (Entry& e : entries_)
        e.replied = false;
    for (std::size_t r = 0; r < results_.count; ++r) {
        const SearchEntry& reply = results_.entries[r];
        Entry* e = Find(reply.deviceId);
        if (!e) {
            if (entries_.size() >= static_cast<std::size_t>(MAX_DEVICE_SLOTS))
                continue; // as a full list drops a new device
            Entry added;
            added.state.deviceId = reply.deviceId;
            TakeSearchEntry(added.state.record, reply);
            added.appeared = true;
            // knownValid is still false, so the first read sets the baseline and the device raises
            // Appeared without a Changed event.
            added.readDue = true;
            entries_.push_back(std::move(added));
            // push_back may have moved the entries, so the pointer is taken afresh.
            e = &entries_.back();
        } else if (e->replied) {
            continue; // one reply a device and cycle counts
        } else {
            // Has to be tested before the flags are reset below. A device that missed fewer
            // searches than offlineAfter was never offline and raises no event.
            if (e->state.offline)
                e->back = true;
            if (ReplyDiffers(e->state.record, reply)) {
                // The reply's values stand until the read; what the reply does not carry stays.
                DeviceInfo& d = e->state.record;
                d.deviceType = reply.deviceType;
                d.ipAddress = reply.address;
                d.port = reply.port;
                d.dhcp = reply.dhcp;
                d.serverMode = reply.useServer;
                d.serverIp = reply.serverAddress;
                e->readDue = true;
            }
            // A returning device is read even when its reply matches, since the mask and gateway
            // are not among the values ReplyDiffers compares.
            if (e->back)
                e->readDue = true;
        }
        e->replied = true;
        WatchedDevice& s = e->state;
        if (!s.seen)
            s.firstSeen = now;
        s.seen = true;
        s.lastSeen = now;
        s.online = true;
        s.offline = false;
        s.missed = 0;
    }
    for (Entry& e : entries_) {
        if (e.replied)
            continue;
        WatchedDevice& s = e.state;
        // offlineSince is the first miss of the run, not the moment the device is declared
        // offline. With offlineAfter 3 and misses at 10, 20 and 30 seconds, the event comes at 30
        // and names 10.
        if (++s.missed == 1)
            s.offlineSince = now;
        // Equality, not "at least", raises the event once: with offlineAfter 3 the fourth miss no
        // longer matches.
        if (s.missed == options_.offlineAfter) {
            s.online = false;
            s.offline = true;
            e.wentOffline = true;
        }
    }
}

bool SiteWatch::ReadDue(WorkerHost& host) {
    for (Entry& e : entries_) {
        // A due device that did not answer this cycle is not read, but stays due until it does.
        if (!e.readDue || !e.replied)
            continue;
        // The devices not reached keep readDue, so the next cycle in which they answer reads them.
        if (host.StopRequested())
            return false;
        host.SetStatusLine3("Reading the configuration of Device " +
                            std::to_string(e.state.deviceId) + " at " +
                            FormatIpv4(e.state.record.ipAddress) + ".");
        // Cleared first, so that the bit tells of this read and not of an earlier failure.
        e.state.record.status &= ~DEVICE_CANNOT_READ_CONFIG;
        const int rc = steps_.read(e.state.record);
        // A device never read has nothing to compare with.
        if (e.knownValid)
            e.changes = ChangedFields(e.known, e.state.record);
        // With a valid baseline a failed read moves it on too. If the reply brought a new IP and
        // the read fails, the IP change is reported now and not a second time when a later read
        // succeeds. A device never read gets its baseline only from a read that succeeds.
        if (e.knownValid || rc == 0) {
            e.known = e.state.record;
            e.knownValid = true;
        }
        e.readDue = rc != 0; // tried again at its next reply
    }
    return true;
}

void SiteWatch::TakeConflicts(WatchCycle& cycle) {
    std::vector<const DeviceInfo*> online;
    for (const Entry& e : entries_) {
        // Offline devices are left out: their last address may since have gone to another
        // terminal.
        if (e.state.online)
            online.push_back(&e.state.record);
    }
    std::vector<Conflict> now;
    for (const SiteWarning& w : DuplicateAddressWarnings(online)) {
        const DeviceInfo* first = nullptr;
        for (const DeviceInfo* d : online) {
            // The warning carries device IDs but no address, so the address is taken from the
            // record of its first device.
            if (d->deviceId == w.deviceIds.front()) {
                first = d;
                break;
            }
        }
        Conflict c{first ? first->ipAddress : 0, w.deviceIds};
        // Address and IDs both have to match. Devices 2 and 5 sharing an address are reported
        // once; when device 8 joins them, the longer ID list makes it a new conflict.
        if (std::find(conflicts_.begin(), conflicts_.end(), c) == conflicts_.end()) {
            WatchEvent event;
            event.kind = WatchEventKind::AddressConflict;
            event.deviceId = c.deviceIds.front();
            event.time = cycle.time;
            event.address = c.address;
            event.deviceIds = c.deviceIds;
            cycle.events.push_back(std::move(event));
        }
        now.push_back(std::move(c));
    }
    // Replacing the list forgets conflicts that have ended, so one that returns is reported again.
    conflicts_ = std::move(now);
}

WatchCycle SiteWatch::RunCycle(WorkerHost& host) {
    WatchCycle cycle;
    cycle.number = ++cycles_;
    cycle.time = wallNow_();

    results_.count = 0;
    cycle.searchCode = steps_.search(results_);
    if (cycle.searchCode == 0) {
        cycle.replies = static_cast<int>(results_.count);
        TakeReplies(cycle.time);
        cycle.stopped = !ReadDue(host);
    }
    if (steps_.endCycle)
        steps_.endCycle();

    for (Entry& e : entries_) {
        WatchEvent event;
        event.deviceId = e.state.deviceId;
        event.time = cycle.time;
        // Taken after the reads, so a device that changed its address is reported under the new
        // one.
        event.address = e.state.record.ipAddress;
        // The three flags exclude each other: the first two need a reply in this cycle, the last
        // needs its absence.
        if (e.appeared || e.back || e.wentOffline) {
            event.kind = e.appeared ? WatchEventKind::Appeared
                         : e.back   ? WatchEventKind::Back
                                    : WatchEventKind::Offline;
            event.offlineSince = e.wentOffline ? e.state.offlineSince : WallTime{};
            // Copied, not moved, because the same event is filled again below for the changes.
            cycle.events.push_back(event);
        }
        if (!e.changes.empty()) {
            event.kind = WatchEventKind::Changed;
            event.changes = std::move(e.changes);
            cycle.events.push_back(std::move(event));
        }
        e.appeared = e.back = e.wentOffline = false;
        // A moved-from vector has no defined content, so it is cleared explicitly.
        e.changes.clear();
    }
    // After a failed search conflicts_ stays as it was, so a standing conflict is not reported
    // again once searches work.
    if (cycle.searchCode == 0)
        TakeConflicts(cycle);
    return cycle;
}

void SiteWatch::Run(WorkerHost& host, std::chrono::seconds interval,
                    const std::function<void(const WatchCycle&)>& onCycle) {
    while (!host.StopRequested()) {
        // Taken before the cycle, so its duration counts towards the interval: with 10 seconds and
        // a cycle of 6 the wait is 4, and after a cycle of 12 the next starts at once.
        const Clock::TimePoint start = clock_.Now();
        const WatchCycle cycle = RunCycle(host);
        if (onCycle)
            onCycle(cycle);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                start + interval - clock_.Now());
            if (left <= 0ms || host.StopRequested())
                break;
            // Short pauses let the loop look for a stop request in between; the time left is
            // worked out anew each round, so their inaccuracy does not add up.
            clock_.Pause(std::min<std::chrono::milliseconds>(left, 200ms));
        }
    }
}

bool SiteWatch::UpdateList(CDeviceList& list) const {
    bool changed = false;
    for (const Entry& e : entries_) {
        const DeviceInfo& record = e.state.record;
        DeviceSlot* slot = nullptr;
        for (auto& s : list.Slots()) {
            if (s.inUse && s.mainInfo.deviceId == record.deviceId) {
                slot = &s;
                break;
            }
        }
        if (!slot) {
            // AddDevice may return null; the device is then left out and does not count as a
            // change.
            if (DeviceSlot* added = list.AddDevice(record.RowCopy())) {
                added->configPending = 0;
                changed = true;
            }
            continue;
        }
        DeviceInfo& d = slot->mainInfo;
        if (SameRecord(d, record))
            continue;
        // The watch's record has no log records, so assigning it would wipe those of the list.
        // They are moved out first and put back afterwards.
        std::vector<std::uint8_t> log = std::move(d.logRecords);
        const std::int32_t logCount = d.logCount;
        d = record.RowCopy();
        d.logCount = logCount;
        d.logRecords = std::move(log);
        changed = true;
    }
    return changed;
}

} // namespace orvane

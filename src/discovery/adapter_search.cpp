/*
 * Searches for terminals through several local addresses at once and folds the replies into the
 * device list. SearchAllAdapters opens the sockets, SearchAdapters runs the searches and tags each
 * reply with its socket's bound address, and MergeAdapterEntries changes the list only after the
 * search threads have ended. The tag is kept as `foundThrough`, from which AdapterSockets::For
 * later picks a socket and DeviceLocalAddress a local address; 0 there means that no particular
 * adapter is known.
 */
#include "discovery/adapter_search.h"

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <sys/socket.h>
#include <thread>

#include "core/ipv4_text.h"

namespace orvane {
namespace {

// Asks the system what the socket is really bound to, which can differ from the text it was opened
// with. A failed query gives 0, the same as the wildcard address.
std::uint32_t BoundAddress(const UdpSocket& socket) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return 0;
    return a.sin_addr.s_addr;
}

DeviceSlot* FindMain(CDeviceList& list, std::uint32_t deviceId) {
    for (auto& slot : list.Slots()) {
        if (slot.inUse && slot.mainInfo.deviceId == deviceId)
            return &slot;
    }
    return nullptr;
}

} // namespace

void TakeSearchEntry(DeviceInfo& d, const SearchEntry& e) {
    d.deviceId = e.deviceId;
    d.deviceType = e.deviceType;
    d.ipAddress = e.address;
    d.port = e.port;
    d.dhcp = e.dhcp;
    d.serverMode = e.useServer;
    d.serverIp = e.serverAddress;
    d.modelText = {};
    d.firmwareText = {};
    // On a device already listed, this and the lines around it discard what an earlier read had
    // found, so old settings are not taken for current ones.
    d.serverPort = -1;
    d.rs485Mode = -1;
}

int AdapterSockets::Open(const std::vector<std::string>& localAddresses,
                         const UdpTargets& targets) {
    Close();
    // Sized once, before pointers to the elements go into `sockets_`: growing the vector later
    // would move the sockets and leave those pointers dangling.
    owned_.resize(localAddresses.size());
    for (std::size_t i = 0; i < localAddresses.size(); ++i) {
        if (const int rc = OpenUdpSocket(localAddresses[i], kTerminalUdpPort, owned_[i]); rc != 0) {
            Close();
            return rc;
        }
        owned_[i].SetTargets(targets);
    }
    for (UdpSocket& s : owned_) {
        sockets_.push_back(&s);
        addresses_.push_back(BoundAddress(s));
    }
    return 0;
}

void AdapterSockets::Adopt(UdpSocket& socket) {
    Close();
    // Only the pointer is kept, so the caller still owns the socket and must keep it alive as long
    // as this object uses it.
    sockets_.push_back(&socket);
    addresses_.push_back(BoundAddress(socket));
}

UdpSocket& AdapterSockets::For(const DeviceInfo& device) {
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
        // A device with 0 must not match a socket whose own address is 0, so it is left to the
        // fallback below.
        if (device.foundThrough != 0 && addresses_[i] == device.foundThrough)
            return *sockets_[i];
    }
    // Needs at least one socket; callers check Count() where the address list may have been empty.
    return *sockets_.front();
}

void AdapterSockets::Close() {
    sockets_.clear();
    addresses_.clear();
    owned_.clear();
}

std::vector<AdapterEntry> SearchAdapters(AdapterSockets& sockets) {
    const std::size_t n = sockets.Count();
    // Each search owns its reply buffer and sender.
    std::vector<std::unique_ptr<SearchResults>> results(n);
    // Each call writes only its own element of `results`, which has its full size already, so the
    // threads need no lock.
    const auto search = [&](std::size_t i) {
        results[i] = std::make_unique<SearchResults>();
        IPPacket packet;
        Ipv4Endpoint sender;
        (void)SearchSubnet(sockets.Socket(i), packet, sender, *results[i]);
    };
    // A single socket is searched on the calling thread. With none, no thread starts and the
    // result is empty.
    if (n == 1) {
        search(0);
    } else {
        std::vector<std::jthread> threads;
        threads.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            threads.emplace_back(search, i);
    } // the threads are joined here
    // Gathered by socket and not by time: a terminal heard on sockets 0 and 1 has socket 0's
    // address as its first adapter, even if socket 1 got the reply sooner.
    std::vector<AdapterEntry> entries;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t r = 0; r < results[i]->count; ++r)
            entries.push_back({results[i]->entries[r], sockets.Address(i)});
    }
    return entries;
}

void MergeAdapterEntries(CDeviceList& list, const std::vector<AdapterEntry>& entries) {
    for (auto& slot : list.Slots())
        slot.mainInfo.alsoFoundThrough = 0;
    // The devices this search has merged, with the adapter of their first reply.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
    for (const AdapterEntry& a : entries) {
        const SearchEntry& entry = a.entry;
        const auto first = std::find_if(merged.begin(), merged.end(),
                                        [&](const auto& m) { return m.first == entry.deviceId; });
        // Device 7 heard on adapters A, B and C: the first entry records A, the second sets
        // `alsoFoundThrough` to B, and the third changes nothing because that field is taken. The
        // slot can be missing here when a full list dropped the device.
        if (first != merged.end() && first->second != a.adapter) {
            // The same terminal heard on a second adapter: listed once, through the first.
            if (DeviceSlot* slot = FindMain(list, entry.deviceId);
                slot && slot->mainInfo.alsoFoundThrough == 0)
                slot->mainInfo.alsoFoundThrough = a.adapter;
            continue;
        }
        // A repeated reply on the same adapter also gets this far; it is not recorded twice, but
        // updates the slot again below.
        if (first == merged.end())
            merged.emplace_back(entry.deviceId, a.adapter);
        if (DeviceSlot* found = FindMain(list, entry.deviceId)) {
            // Found again: read it again; until then its settings are not known.
            found->configPending = 1;
            TakeSearchEntry(found->mainInfo, entry);
            // Assigned and not combined, so status bits from before this search are gone.
            found->mainInfo.status = DEVICE_CANNOT_READ_CONFIG;
            found->mainInfo.foundThrough = a.adapter;
            continue;
        }
        DeviceInfo d;
        TakeSearchEntry(d, entry);
        d.foundThrough = a.adapter;
        (void)list.AddDevice(std::move(d)); // a full list drops the device
    }
}

std::string DeviceLocalAddress(const CDeviceList& list, std::uint32_t deviceId,
                               const std::vector<Adapter>& adapters) {
    const std::vector<std::string> entries = InterfaceAddresses(adapters);
    const DeviceInfo* device = nullptr;
    for (const auto& slot : list.Slots()) {
        if (!slot.inUse)
            continue;
        if (slot.mainInfo.deviceId == deviceId)
            device = &slot.mainInfo;
        // A match among the slaves also selects the slot's main device. The second bound holds the
        // loop to MAX_SLAVES_PER_SLOT whatever `slaveCount` says.
        for (std::int32_t k = 0; !device && k < slot.slaveCount && k < MAX_SLAVES_PER_SLOT; ++k) {
            if (slot.slaves[static_cast<std::size_t>(k)].deviceId == deviceId)
                device = &slot.mainInfo;
        }
        if (device)
            break;
    }
    // The stored adapter counts only while its address is among the present ones; after an address
    // change the subnet comparison below decides.
    if (device && device->foundThrough != 0) {
        const std::string through = FormatIpv4(device->foundThrough);
        if (std::find(entries.begin(), entries.end(), through) != entries.end())
            return through;
    }
    if (device && device->ipAddress != 0) {
        for (const Adapter& a : adapters) {
            for (std::size_t i = 0; i < a.ipv4.size() && i < a.ipv4Masks.size(); ++i) {
                const std::string text = FormatIpv4(a.ipv4[i]);
                // Both sides are in network order, so the mask applies bytewise. With a 24-bit
                // mask, two addresses that differ only in the last byte, say 10 and 50, match. An
                // adapter address that InterfaceAddresses left out is passed over.
                if ((a.ipv4[i] & a.ipv4Masks[i]) == (device->ipAddress & a.ipv4Masks[i]) &&
                    std::find(entries.begin(), entries.end(), text) != entries.end())
                    return text;
            }
        }
    }
    return ChooseLocalAddress(entries);
}

int MergeSearchReplies(CDeviceList& list, AdapterSockets& sockets) {
    const std::vector<AdapterEntry> entries = SearchAdapters(sockets);
    MergeAdapterEntries(list, entries);
    return static_cast<int>(entries.size());
}

int SearchAllAdapters(CDeviceList& list, const std::vector<Adapter>& adapters, int& replies,
                      const UdpTargets& targets) {
    // Set before anything can fail, so both early returns report no replies.
    replies = 0;
    AdapterSockets sockets;
    if (const int rc = sockets.Open(InterfaceAddresses(adapters), targets); rc != 0)
        return rc;
    if (sockets.Count() == 0)
        return 0; // no adapter: nothing to search on
    replies = MergeSearchReplies(list, sockets);
    return 0;
}

} // namespace orvane

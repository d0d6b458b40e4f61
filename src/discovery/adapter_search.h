#pragma once
// The search over several adapters of the PC at once: one socket per local address, the search
// sent on each at the same time, the replies merged into the device list by device ID. Each
// device keeps the adapter it was found through, and later reads of its settings go out on
// that adapter's socket. With one local address this is the plain subnet search.

#include <cstdint>
#include <string>
#include <vector>

#include "link/host/link_context.h"
#include "link/udp/discovery.h"
#include "link/udp/udp_transport.h"
#include "registry/device_list.h"

namespace orvane {

// Takes the main device's fields that a search reply carries; the settings it does not carry
// (model and firmware texts, server port, RS485 mode) are marked as not read.
void TakeSearchEntry(DeviceInfo& device, const SearchEntry& entry);

// One socket per local address, in the order given.
class AdapterSockets {
public:
    AdapterSockets() = default;
    AdapterSockets(const AdapterSockets&) = delete;
    AdapterSockets& operator=(const AdapterSockets&) = delete;

    // Opens a socket at port 51210 on each address (dotted text; an empty text, or one that
    // cannot be bound, is the wildcard address), each sending to `targets`. 0, or the error code
    // of OpenUdpSocket for the first that fails (then no socket stays open).
    [[nodiscard]] int Open(const std::vector<std::string>& localAddresses,
                           const UdpTargets& targets);
    // Takes one socket that is open already, on the address it is bound to.
    void Adopt(UdpSocket& socket);

    std::size_t Count() const { return sockets_.size(); }
    UdpSocket& Socket(std::size_t i) { return *sockets_[i]; }
    // The address socket `i` is bound to (network order); 0 for the wildcard address.
    std::uint32_t Address(std::size_t i) const { return addresses_[i]; }

    // The socket on the adapter `device` was found through; else the first.
    UdpSocket& For(const DeviceInfo& device);

    void Close();

private:
    std::vector<std::uint32_t> addresses_;
    std::vector<UdpSocket*> sockets_;
    std::vector<UdpSocket> owned_;
};

// A search reply and the local address of the adapter it came in on (network order, 0 for a
// socket on the wildcard address).
struct AdapterEntry {
    SearchEntry entry;
    std::uint32_t adapter = 0;
};

// Broadcasts the search on every socket at once and collects the replies for the one 5-second
// window, each socket on a thread of its own. The entries come in socket order, and in arrival
// order for each socket; at most 512 per socket. Not de-duplicated.
std::vector<AdapterEntry> SearchAdapters(AdapterSockets& sockets);

// Merges entries into the list by device ID, as the subnet search does: a listed main device is
// updated from its first entry, marked pending and given DEVICE_CANNOT_READ_CONFIG; a new one
// takes the first free slot (dropped when the list is full). The adapter of a device's first
// entry becomes its `foundThrough`; an entry of the same device on another adapter sets its
// `alsoFoundThrough`. Every listed device's `alsoFoundThrough` is cleared first: it tells what
// this search saw.
void MergeAdapterEntries(CDeviceList& list, const std::vector<AdapterEntry>& entries);

// SearchAdapters and MergeAdapterEntries in one call. Returns the number of replies, not of
// devices.
int MergeSearchReplies(CDeviceList& list, AdapterSockets& sockets);

// The search over every adapter in one call: a socket on each address of the interface choice
// (InterfaceAddresses: loopback left out), the search on all at once, the replies merged into
// the list, the sockets closed. 0 with the number of replies in `replies`, or the error code of
// OpenUdpSocket when a socket cannot be opened (the list is then unchanged). Reads no settings.
[[nodiscard]] int SearchAllAdapters(CDeviceList& list, const std::vector<Adapter>& adapters,
                                    int& replies, const UdpTargets& targets = {});

// The local address (dotted text) through which commands reach device `deviceId` when all
// adapters are chosen: the adapter its main device was found through while this PC still has
// that address, else the first adapter whose subnet holds the device's address, else the
// address ChooseLocalAddress picks. An RS485 slave goes through its main device's adapter.
std::string DeviceLocalAddress(const CDeviceList& list, std::uint32_t deviceId,
                               const std::vector<Adapter>& adapters);

} // namespace orvane

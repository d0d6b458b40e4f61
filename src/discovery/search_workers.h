#pragma once
// Subnet search and refresh: the two workers behind the Search and Refresh commands, and the
// merge of search replies into the device list.

#include <string>

#include "core/worker_host.h"
#include "discovery/view_hooks.h"
#include "link/udp/discovery.h"
#include "link/udp/udp_transport.h"
#include "registry/device_list.h"

namespace orvane {

// Where the workers' socket is bound and where their datagrams go.
struct DiscoveryEndpoint {
    std::string localAddress; // dotted text; the socket falls back to any address
    UdpTargets targets;       // the terminals' broadcast address and port
};

// Opens the socket the workers share: bound to the local address (or, failing that, any
// address) at port 51210, sending to `endpoint.targets`. 0 or the error code of OpenUdpSocket.
[[nodiscard]] int OpenWorkerSocket(const DiscoveryEndpoint& endpoint, UdpSocket& socket);

// Takes the main device's fields that a search reply carries; the settings it does not carry
// (model and firmware texts, server port, RS485 mode) are marked as not read.
void TakeSearchEntry(DeviceInfo& device, const SearchEntry& entry);

// Broadcasts the search, collects the replies for 5 seconds and merges each into the list by
// device ID: a listed main device is updated from the reply, marked pending and given
// DEVICE_CANNOT_READ_CONFIG until its read succeeds; a new one takes the first free slot
// (dropped when the list is full). Returns the number of replies, not of devices.
int MergeSearchReplies(CDeviceList& list, UdpSocket& socket);

// The configuration read loop of the searches and what follows it. Every slot in slot order:
// a pending main device is read ("Reading the configuration of Device %u at %s." in status
// line 3), its row updated and its pending mark cleared; the progress position counts the
// used slots. A stop request, seen between slots, marks the pending devices left unread
// DEVICE_CANNOT_READ_CONFIG and clears their marks. Then the progress returns to 0, the
// settings form is cleared and the device tree rebuilt. The caller has set the progress range.
void ReadPendingConfigurations(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                               UdpSocket& socket);

// The Search command: merge the search replies, then read the configuration of every
// pending device in slot order. A stop request is honoured between devices; the pending
// devices left unread are marked DEVICE_CANNOT_READ_CONFIG. Returns 0.
int SearchWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                 const DiscoveryEndpoint& endpoint);

// The Refresh command: re-read the configuration of every listed main device in slot order
// until a stop request. Returns 0.
int RefreshWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                  const DiscoveryEndpoint& endpoint);

} // namespace orvane

#pragma once
// Advanced Search and Detect: finding terminals that do not answer the subnet search by the ARP
// traffic they send, through the packet-capture library of the link context.

#include "core/worker_host.h"
#include "discovery/search_workers.h"
#include "discovery/view_hooks.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr int kDefaultDetectPasses = 10;

// Broadcasts the search, watches the ARP traffic for about six seconds, adds the devices not
// yet listed and then reads the configuration of every pending device as the search does.
// Returns 0.
int AdvancedSearchWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                         const DiscoveryEndpoint& endpoint);

// Watches the ARP traffic in passes of about four seconds, at most `passes` of them, while the
// user resets the device that cannot be found, and adds what it sees. One capture stays open
// from the first pass to the last, so nothing sent between two passes is missed. A stop request
// is seen between passes. Reads no configuration. Returns 0.
int DetectWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                 const DiscoveryEndpoint& endpoint, int passes = kDefaultDetectPasses);

} // namespace orvane

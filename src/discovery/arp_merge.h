#pragma once
// Terminals found by their ARP traffic: which product a finding is, and how findings join the
// device list.

#include <span>

#include "link/capture/arp_discovery.h"
#include "registry/device_list.h"

namespace orvane {

// The two commands classify alike but for one rule: Advanced Search takes product 13 by a range
// of device IDs, Detect by a range of MAC codes.
enum class ArpRules { AdvancedSearch, Detect };

// The device type of a finding: the first matching rule of the product table, else the MAC code
// (the fourth MAC byte) itself.
int ClassifyArpFinding(const ArpFinding& finding, ArpRules rules);

// Adds every finding whose device ID no listed main device has, in order, into the first free
// slot: pending, type from ClassifyArpFinding, address from the finding, and every setting not
// yet read. Listed devices are not changed; findings that do not fit a full list are dropped.
// Returns the number of devices added.
int MergeArpFindings(CDeviceList& list, std::span<const ArpFinding> findings, ArpRules rules);

} // namespace orvane

#pragma once
// The ARP probes of a provisioning plan: whether a host on the segment already answers for an
// address a device is to be given. A range passes over such an address (FillRange's probe); a
// plan file's new addresses are probed as `set` probes its new address, and a host that answers
// is a warning.

#include <cstdint>
#include <string>

#include "discovery/provision_plan.h"

namespace orvane {

// Whether a host answers an ARP probe for `address` on the adapter of `localAddress` (about a
// second); false as well when no probe can be made (no capture library or right).
bool AnswersArpProbe(const std::string& localAddress, std::uint32_t address);

// Asks `probe` about the new address of every device of `plan` whose address changes (DHCP off),
// when the plan has no refusals; each that a host answers for adds the warning "Device %u: IP
// address %s answered an ARP probe on the segment". A null probe asks nothing.
void ProbePlanAddresses(const AddressProbe& probe, PlanCheck& plan);

} // namespace orvane

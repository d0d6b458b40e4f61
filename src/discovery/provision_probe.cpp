#include "discovery/provision_probe.h"

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "discovery/settings_check.h"

namespace orvane {

bool AnswersArpProbe(const std::string& localAddress, std::uint32_t address) {
    // The settings check's probe: a host that answers leaves its warning.
    SettingsCheck check;
    check.probeAddress = address;
    return ProbeNewAddress(localAddress, check) && !check.warnings.empty();
}

void ProbePlanAddresses(const AddressProbe& probe, PlanCheck& plan) {
    if (!probe || !plan.refusals.empty())
        return;
    for (const DevicePlan& device : plan.devices) {
        // With DHCP on the address is not used.
        if (device.target.dhcp != 0 || device.target.ipAddress == device.current.ipAddress ||
            !probe(device.target.ipAddress))
            continue;
        plan.warnings.push_back(
            FormatText("Device %u: IP address %s answered an ARP probe on the segment",
                       device.deviceId, FormatIpv4(device.target.ipAddress).c_str()));
    }
}

} // namespace orvane

#pragma once
// The check of network settings before they are written to a terminal. Both front ends run it
// before anything is sent: `orvane set` and `orvane apply-others`, the settings form's Apply
// and the apply-to-others dialog. A refusal means the values cannot work and nothing is sent;
// a warning means they may well be a mistake, and they are sent only once the user confirms
// (the window asks, the command line wants --force).
//
// Each finding is one sentence naming the field and the value ("subnet mask 255.0.255.0 is not
// contiguous"); the command line prefixes it, the window shows it as it stands.

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/apply_values.h"
#include "discovery/settings_apply.h"
#include "link/host/link_context.h"
#include "registry/device_list.h"

namespace orvane {

struct SettingsCheck {
    std::vector<std::string> refusals; // nothing may be sent
    std::vector<std::string> warnings; // sent only once the user confirms
    // A new address that nothing listed claims, for ProbeNewAddress; 0 when there is none.
    std::uint32_t probeAddress = 0;

    bool Clean() const { return refusals.empty() && warnings.empty(); }
};

// The addresses of this PC: every IPv4 address of its adapters but the loopback ones.
std::vector<std::uint32_t> PcAddresses(const std::vector<Adapter>& adapters);

// The values an Apply would write into `device`'s network record, as the form or `orvane set`
// gathered them. Addresses in network byte order.
//
// Refused, for every value that is written: the port outside 1..65535; with DHCP off (the
// address fields are not used with it on) a subnet mask that is not a run of leading ones, and
// an IP address that is 0.0.0.0, 255.255.255.255, multicast, loopback, or the network or
// broadcast address of its own subnet (not for /31 and /32, whose addresses are all hosts);
// with the server mode on, a server port outside 1..65535 and a server address that is
// 0.0.0.0, 255.255.255.255, multicast or loopback.
//
// Warned about, for what the edit changes (DHCP off): an IP address that differs from the
// device's and is one of this PC's or another listed device's; a gateway (0.0.0.0 is none)
// outside the subnet, when the address, mask or gateway changes.
SettingsCheck CheckSettings(const SettingsEdit& edit, const DeviceInfo& device,
                            const CDeviceList& list, const std::vector<std::uint32_t>& pcAddresses);

// The new address of a check without refusals, probed on the segment through the capture
// library (ProbeArpAddress on the adapter of `localAddress`, about a second): a host that
// answers adds the warning "IP address %s answered an ARP probe on the segment". False when no
// probe could be made (no capture library, no right to capture and send): the check then rests
// on the device list and this PC's addresses alone.
bool ProbeNewAddress(const std::string& localAddress, SettingsCheck& check);

// Applying `source`'s settings to others: every target receives the same values, the DHCP flag
// and the server settings (the RS485 mode is not an address); a target's own address is never
// written. The values received are checked as above: with Server Mode chosen and the source's
// server mode on, its server port and server address. Nothing here is only a warning.
SettingsCheck CheckAppliedSettings(const DeviceInfo& source, const ApplyOptions& options);

} // namespace orvane

#pragma once
// What a technician should know about a site once its terminals are listed: addresses that
// clash, terminals this PC cannot reach over TCP, settings that cannot work. The search, the
// advanced search and the refresh show these warnings after they finish; the list itself is
// not changed.
//
// Only main devices are looked at: an RS485 slave is reached through its parent and has no
// address of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/worker_host.h"
#include "link/host/link_context.h"
#include "registry/device_list.h"

namespace orvane {

enum class SiteWarningKind {
    DuplicateAddress,   // two or more terminals on one IP address
    PcAddress,          // a terminal on an address of this PC
    OutsideSubnets,     // a terminal outside every subnet of this PC's adapters
    GatewayOutside,     // a gateway outside the terminal's own subnet
    DhcpWithoutAddress, // DHCP on, but the address is 0.0.0.0
};

struct SiteWarning {
    SiteWarningKind kind = SiteWarningKind::DuplicateAddress;
    std::vector<std::uint32_t> deviceIds; // in list order
    std::string text;                     // what is wrong, one sentence
    std::string advice;                   // which setting to change, one sentence
};

// The name of a kind in JSON: "duplicate-address", "pc-address", "outside-subnets",
// "gateway-outside-subnet", "dhcp-without-address".
std::string_view SiteWarningKindName(SiteWarningKind kind);

// The warnings about the listed main devices, given this PC's adapters (EnumerateAdapters):
// duplicates first (one warning per shared address), then per device in list order its PC
// address, subnet, gateway and DHCP warnings. Loopback adapters count for nothing; a
// link-local terminal (169.254.0.0/16) is reachable through the link-local route and is not
// outside the PC's subnets. The advice names where to change the setting: the settings form in
// the window's voice, the `set` command in the command line's.
std::vector<SiteWarning> DiagnoseSite(const CDeviceList& list, const std::vector<Adapter>& adapters,
                                      TextVoice voice = TextVoice::Window);

// The duplicate-address warnings alone, over any set of main devices (in list order): one per
// address that two or more of them share, in the order its first device comes.
std::vector<SiteWarning> DuplicateAddressWarnings(const std::vector<const DeviceInfo*>& devices,
                                                  TextVoice voice = TextVoice::Window);

} // namespace orvane

/*
 * Compares the listed main devices with each other and with this PC's adapters, and words each
 * conflict as a warning with advice. DiagnoseSite flattens the adapters into subnets, reports
 * shared addresses for the whole site, then goes through the devices in slot order for address,
 * subnet, gateway and DHCP findings. The helpers append to one vector, so the order of calls is
 * the order the reader sees. Nothing is sent or changed; the findings rest on the recorded values,
 * where 0 counts as not known or not set.
 */
#include "discovery/site_diagnosis.h"

#include <arpa/inet.h>
#include <map>

#include "core/ipv4_text.h"

namespace orvane {
namespace {

// One address of an adapter with its mask. `adapter` points at the name inside the caller's
// Adapter, so the adapters must outlive it.
struct LocalSubnet {
    std::uint32_t address = 0; // network order
    std::uint32_t mask = 0;    // network order
    const std::string* adapter = nullptr;
};

bool IsLoopback(std::uint32_t address) {
    return (ntohl(address) >> 24) == 127;
}

bool IsLinkLocal(std::uint32_t address) {
    // 0xA9FE is 169.254, the range hosts give themselves when no DHCP server answers.
    return (ntohl(address) >> 16) == 0xA9FE;
}

bool SameSubnet(std::uint32_t a, std::uint32_t b, std::uint32_t mask) {
    // Both sides are in network order and masking works bit by bit, so no conversion is needed.
    return (a & mask) == (b & mask);
}

// "198.18.0.0/16"; a mask that is not a run of leading ones is written out in full.
std::string SubnetText(std::uint32_t address, std::uint32_t mask) {
    const std::uint32_t host = ntohl(mask);
    int prefix = 0;
    while (prefix < 32 && (host & (0x80000000u >> prefix)))
        ++prefix;
    const bool contiguous = prefix == 32 || (host << prefix) == 0;
    const std::string network = FormatIpv4(address & mask);
    return contiguous ? network + "/" + std::to_string(prefix) : network + "/" + FormatIpv4(mask);
}

std::vector<LocalSubnet> LocalSubnets(const std::vector<Adapter>& adapters) {
    std::vector<LocalSubnet> subnets;
    for (const Adapter& a : adapters) {
        for (std::size_t i = 0; i < a.ipv4.size(); ++i) {
            if (IsLoopback(a.ipv4[i]))
                continue;
            // The mask list may be shorter than the address list. A missing mask counts as /32, so
            // that address shares a subnet only with itself.
            const std::uint32_t mask = i < a.ipv4Masks.size() ? a.ipv4Masks[i] : 0xFFFFFFFFu;
            subnets.push_back({a.ipv4[i], mask, &a.name});
        }
    }
    return subnets;
}

// The pointers lead into the list's slots, so the list must not change while they are in use.
// RS485 slaves are not included.
std::vector<const DeviceInfo*> MainDevices(const CDeviceList& list) {
    std::vector<const DeviceInfo*> devices;
    for (const auto& slot : list.Slots()) {
        if (slot.inUse)
            devices.push_back(&slot.mainInfo);
    }
    return devices;
}

// "1, 2 and 3".
std::string IdList(const std::vector<std::uint32_t>& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The last ID is joined with "and", the others with a comma; a single ID stands alone, and
        // two give "4 and 7".
        if (i > 0)
            text += i + 1 == ids.size() ? " and " : ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

// Where the reader changes a terminal's setting: its settings form in the window, the `set`
// command (with `options`, for device `id`) on the command line.
std::string WhereToChange(TextVoice voice, std::uint32_t id, const std::string& options) {
    // The window's text has no use for `options` or `id`, so both are ignored there.
    if (voice == TextVoice::Window)
        return "on its settings form";
    return "with 'orvane set " + std::to_string(id) + " " + options + "'";
}

void DuplicateWarnings(const std::vector<const DeviceInfo*>& devices, TextVoice voice,
                       std::vector<SiteWarning>& warnings) {
    // Addresses in the order their first device is listed.
    std::vector<std::uint32_t> order;
    // The map sorts by the raw address number, which means nothing to a reader; `order` keeps the
    // sequence of the list.
    std::map<std::uint32_t, std::vector<std::uint32_t>> byAddress;
    for (const DeviceInfo* d : devices) {
        // Several devices without an address do not share one, so 0 is left out.
        if (d->ipAddress == 0)
            continue;
        auto& ids = byAddress[d->ipAddress];
        // Indexing creates an empty entry at first sight, so an empty list marks an address not
        // met before.
        if (ids.empty())
            order.push_back(d->ipAddress);
        ids.push_back(d->deviceId);
    }
    for (const std::uint32_t address : order) {
        const auto& ids = byAddress[address];
        // With addresses A, B, A on devices 1, 2 and 3, A holds 1 and 3 and is reported once for
        // both; B holds one ID and is passed over.
        if (ids.size() < 2)
            continue;
        warnings.push_back(
            {SiteWarningKind::DuplicateAddress, ids,
             "Devices " + IdList(ids) + " use the same IP address " + FormatIpv4(address) + ".",
             "Give each terminal an address of its own " +
                 WhereToChange(voice, ids.front(), "--ip ...") +
                 "; until then a command may reach the wrong one."});
    }
}

// Gives the first adapter entry with exactly the device's address, or null. Loopback addresses
// were dropped by LocalSubnets and cannot match.
const LocalSubnet* PcAddressOf(const DeviceInfo& d, const std::vector<LocalSubnet>& subnets) {
    for (const LocalSubnet& s : subnets) {
        if (s.address == d.ipAddress)
            return &s;
    }
    return nullptr;
}

// Warns when no adapter address and the terminal see each other as on their own link: the
// terminal's address inside the adapter's subnet, and (when its mask is known) the adapter's
// address inside the terminal's subnet.
void SubnetWarning(const DeviceInfo& d, const std::vector<LocalSubnet>& subnets, TextVoice voice,
                   std::vector<SiteWarning>& warnings) {
    // A link-local address would lie outside nearly every subnet, and without adapter addresses
    // there is nothing to compare with.
    if (d.ipAddress == 0 || IsLinkLocal(d.ipAddress) || subnets.empty())
        return;
    const LocalSubnet* pcSideOnly = nullptr;
    for (const LocalSubnet& s : subnets) {
        // This is the PC's view, under the adapter's mask; the terminal's own view follows below.
        if (!SameSubnet(d.ipAddress, s.address, s.mask))
            continue;
        // One adapter that fits both ways settles the matter, so the loop must see every adapter
        // before anything is reported. A mask of 0 is not known and is not held against the
        // terminal.
        if (d.subnetMask == 0 || SameSubnet(d.ipAddress, s.address, d.subnetMask))
            return;
        if (!pcSideOnly)
            pcSideOnly = &s;
    }
    const std::string id = std::to_string(d.deviceId);
    const std::string address = FormatIpv4(d.ipAddress);
    if (pcSideOnly) {
        warnings.push_back(
            {SiteWarningKind::OutsideSubnets,
             {d.deviceId},
             "Device " + id + " at " + address + " has subnet mask " + FormatIpv4(d.subnetMask) +
                 ", which leaves this PC's address " + FormatIpv4(pcSideOnly->address) + " (" +
                 *pcSideOnly->adapter + ") outside its subnet: TCP commands to it will fail.",
             voice == TextVoice::Window
                 ? "Change the terminal's subnet mask on its settings form to " +
                       FormatIpv4(pcSideOnly->mask) + "."
                 : "Change the terminal's subnet mask " +
                       WhereToChange(voice, d.deviceId, "--mask " + FormatIpv4(pcSideOnly->mask)) +
                       "."});
        // The two warnings exclude each other: past this point no adapter's subnet holds the
        // terminal.
        return;
    }
    std::string pcSubnets;
    for (const LocalSubnet& s : subnets) {
        if (!pcSubnets.empty())
            pcSubnets += ", ";
        pcSubnets += SubnetText(s.address, s.mask) + " (" + *s.adapter + ")";
    }
    // Without a known mask the subnet cannot be worked out, so plain words take its place.
    const std::string terminalSubnet =
        d.subnetMask != 0 ? SubnetText(d.ipAddress, d.subnetMask) : "the terminal's subnet";
    warnings.push_back(
        {SiteWarningKind::OutsideSubnets,
         {d.deviceId},
         "Device " + id + " at " + address + " is outside every subnet of this PC (" + pcSubnets +
             "): TCP commands to it will fail.",
         (voice == TextVoice::Window
              ? "Change the terminal's IP address and subnet mask on its settings "
                "form to fit a subnet of this PC"
              : "Change its address " + WhereToChange(voice, d.deviceId, "--ip ... --mask ...") +
                    " to fit a subnet of this PC") +
             ", or give this PC's adapter an address in " + terminalSubnet + "."});
}

void GatewayWarning(const DeviceInfo& d, TextVoice voice, std::vector<SiteWarning>& warnings) {
    // A gateway of 0 means there is none, and without an address and mask there is no subnet to
    // judge it by.
    if (d.gateway == 0 || d.subnetMask == 0 || d.ipAddress == 0 ||
        SameSubnet(d.gateway, d.ipAddress, d.subnetMask))
        return;
    const std::string subnet = SubnetText(d.ipAddress, d.subnetMask);
    warnings.push_back(
        {SiteWarningKind::GatewayOutside,
         {d.deviceId},
         "Device " + std::to_string(d.deviceId) + " has gateway " + FormatIpv4(d.gateway) +
             ", outside its own subnet " + subnet + ".",
         d.dhcp == 1 ? "Check the gateway the DHCP server hands out on the terminal's segment."
                     : "Set a gateway inside " + subnet + " " +
                           WhereToChange(voice, d.deviceId, "--gateway ...") +
                           ", or 0.0.0.0 when there is none."});
}

} // namespace

std::string_view SiteWarningKindName(SiteWarningKind kind) {
    switch (kind) {
    case SiteWarningKind::DuplicateAddress:
        return "duplicate-address";
    case SiteWarningKind::PcAddress:
        return "pc-address";
    case SiteWarningKind::OutsideSubnets:
        return "outside-subnets";
    case SiteWarningKind::GatewayOutside:
        return "gateway-outside-subnet";
    case SiteWarningKind::DhcpWithoutAddress:
        return "dhcp-without-address";
    }
    // Reached only by a value outside the enumerators; leaving out a default lets compilers point
    // out a kind that has no name yet.
    return "unknown";
}

// The duplicate check alone, for devices the caller picks. The pointers are dereferenced, so none
// may be null.
std::vector<SiteWarning> DuplicateAddressWarnings(const std::vector<const DeviceInfo*>& devices,
                                                  TextVoice voice) {
    std::vector<SiteWarning> warnings;
    DuplicateWarnings(devices, voice, warnings);
    return warnings;
}

std::vector<SiteWarning> DiagnoseSite(const CDeviceList& list, const std::vector<Adapter>& adapters,
                                      TextVoice voice) {
    const auto devices = MainDevices(list);
    const auto subnets = LocalSubnets(adapters);
    std::vector<SiteWarning> warnings;
    // Runs once before the loop, because it compares the devices with each other.
    DuplicateWarnings(devices, voice, warnings);
    for (const DeviceInfo* d : devices) {
        const std::string id = std::to_string(d->deviceId);
        // Equal addresses share a subnet under any mask, so SubnetWarning would have nothing to
        // say about this device.
        if (const LocalSubnet* pc = PcAddressOf(*d, subnets)) {
            warnings.push_back({SiteWarningKind::PcAddress,
                                {d->deviceId},
                                "Device " + id + " uses " + FormatIpv4(d->ipAddress) +
                                    ", an address of this PC (" + *pc->adapter + ").",
                                "Give the terminal another IP address " +
                                    WhereToChange(voice, d->deviceId, "--ip ...") +
                                    ", or change the address of this PC's adapter: they cannot "
                                    "share one."});
        } else {
            SubnetWarning(*d, subnets, voice, warnings);
        }
        GatewayWarning(*d, voice, warnings);
        // The duplicate, subnet and gateway checks pass over address 0, so a terminal still
        // waiting for its lease is reported here.
        if (d->dhcp == 1 && d->ipAddress == 0) {
            warnings.push_back(
                {SiteWarningKind::DhcpWithoutAddress,
                 {d->deviceId},
                 "Device " + id + " has DHCP on but no address (0.0.0.0).",
                 "Check that a DHCP server answers on the terminal's segment, or "
                 "turn DHCP off and set its address " +
                     WhereToChange(voice, d->deviceId, "--dhcp off --ip ... --mask ...") + "."});
        }
    }
    return warnings;
}

} // namespace orvane

/*
 * Judges network settings by their values and sorts the findings into refusals and warnings,
 * collected in one SettingsCheck. CheckSettings looks at an edit for one device, and
 * CheckAppliedSettings at the server values copied from a source device. An address that is new
 * and claimed by nothing known is left in `probeAddress`; ProbeNewAddress, called afterwards with
 * the same check, asks the network about it and may add a warning. Addresses stay in network byte
 * order and are converted only where their numeric value matters.
 */
#include "discovery/settings_check.h"

#include <arpa/inet.h>

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "link/capture/arp_probe.h"

namespace orvane {
namespace {

// The prefix length of a mask that is a run of leading ones; -1 for any other mask.
int PrefixLength(std::uint32_t mask) {
    // Host order puts the first octet in the top bits, so the ones can be counted from the left.
    const std::uint32_t host = ntohl(mask);
    int prefix = 0;
    while (prefix < 32 && (host & (0x80000000u >> prefix)))
        ++prefix;
    return prefix == 32 || (host << prefix) == 0 ? prefix : -1;
}

bool PortInRange(std::int32_t port) {
    // The value is still a signed 32-bit number here, so negative and oversized entries are caught
    // as well as 0.
    return port >= 1 && port <= 65535;
}

// Why `address` cannot be a host's address whatever its subnet; empty when it can.
std::string NotAHost(const char* field, std::uint32_t address) {
    const std::uint32_t host = ntohl(address);
    const std::string text = FormatIpv4(address);
    if (host == 0)
        return FormatText("%s %s is unspecified", field, text.c_str());
    if (host == 0xFFFFFFFFu)
        return FormatText("%s %s is the broadcast address", field, text.c_str());
    if ((host >> 28) == 0xE)
        return FormatText("%s %s is a multicast address", field, text.c_str());
    if ((host >> 24) == 127)
        return FormatText("%s %s is a loopback address", field, text.c_str());
    return {};
}

std::string SubnetText(std::uint32_t address, std::uint32_t mask, int prefix) {
    return FormatIpv4(address & mask) + "/" + std::to_string(prefix);
}

void CheckServer(std::int32_t serverPort, std::uint32_t serverIp, SettingsCheck& check) {
    if (!PortInRange(serverPort))
        check.refusals.push_back(FormatText("server port %d is outside 1..65535", serverPort));
    if (std::string why = NotAHost("server address", serverIp); !why.empty())
        check.refusals.push_back(std::move(why));
}

// The address fields, used with DHCP off.
void CheckAddress(const SettingsEdit& edit, const DeviceInfo& device, const CDeviceList& list,
                  const std::vector<std::uint32_t>& pcAddresses, SettingsCheck& check) {
    const std::uint32_t ip = edit.ipAddress;
    const std::uint32_t mask = edit.subnetMask;
    const std::string ipText = FormatIpv4(ip);
    const int prefix = PrefixLength(mask);
    // No return here: the address is still checked for itself, and only the tests that need a
    // prefix are skipped.
    if (prefix < 0) {
        check.refusals.push_back(
            FormatText("subnet mask %s is not contiguous", FormatIpv4(mask).c_str()));
    }
    std::string notAHost = NotAHost("IP address", ip);
    if (!notAHost.empty()) {
        check.refusals.push_back(std::move(notAHost));
        return; // nothing else about the address means anything
    }
    if (prefix >= 0 && prefix <= 30) {
        // A /31 or /32 has no network or broadcast address of its own.
        const std::string subnet = SubnetText(ip, mask, prefix);
        if ((ip & ~mask) == 0)
            check.refusals.push_back(FormatText("IP address %s is the network address of "
                                                "its subnet %s",
                                                ipText.c_str(), subnet.c_str()));
        else if ((ip | mask) == 0xFFFFFFFFu)
            check.refusals.push_back(FormatText("IP address %s is the broadcast address of "
                                                "its subnet %s",
                                                ipText.c_str(), subnet.c_str()));
    }

    // Warnings only about what changes: the values the device already runs with were
    // reported by the site's diagnosis when it was read.
    const bool addressChanges = device.dhcp != 0 || ip != device.ipAddress;
    // A device that had DHCP on counts as changing even when the number stays the same, since the
    // address now becomes a fixed one.
    if (addressChanges) {
        const std::size_t warned = check.warnings.size();
        for (const std::uint32_t pc : pcAddresses) {
            if (pc == ip) {
                check.warnings.push_back(
                    FormatText("IP address %s is this PC's own address", ipText.c_str()));
                // One warning is enough, even if the address appears on several adapters.
                break;
            }
        }
        for (const auto& slot : list.Slots()) {
            const DeviceInfo& other = slot.mainInfo;
            // The device itself and, for an RS485 slave, its main device are no conflict. Every
            // other match gets a warning of its own.
            if (slot.inUse && other.deviceId != device.deviceId &&
                other.deviceId != device.parentId && other.ipAddress == ip) {
                check.warnings.push_back(FormatText("IP address %s is already used by Device %u",
                                                    ipText.c_str(), other.deviceId));
            }
        }
        // Only an address that drew no warning in this block is worth probing. It cannot be 0,
        // which was refused above, so 0 stays free to mean none.
        if (check.warnings.size() == warned)
            check.probeAddress = ip;
    }
    const bool subnetChanges =
        addressChanges || mask != device.subnetMask || edit.gateway != device.gateway;
    if (subnetChanges && prefix >= 0 && edit.gateway != 0 && (edit.gateway & mask) != (ip & mask)) {
        check.warnings.push_back(FormatText("gateway %s is outside the subnet %s",
                                            FormatIpv4(edit.gateway).c_str(),
                                            SubnetText(ip, mask, prefix).c_str()));
    }
}

} // namespace

std::vector<std::uint32_t> PcAddresses(const std::vector<Adapter>& adapters) {
    std::vector<std::uint32_t> addresses;
    for (const Adapter& adapter : adapters) {
        for (const std::uint32_t address : adapter.ipv4) {
            if ((ntohl(address) >> 24) != 127)
                addresses.push_back(address);
        }
    }
    return addresses;
}

SettingsCheck CheckSettings(const SettingsEdit& edit, const DeviceInfo& device,
                            const CDeviceList& list,
                            const std::vector<std::uint32_t>& pcAddresses) {
    SettingsCheck check;
    // Nothing returns early between the groups, so one call reports port, address and server
    // findings together.
    if (!PortInRange(edit.port))
        check.refusals.push_back(FormatText("port %d is outside 1..65535", edit.port));

    if (edit.dhcp == 0)
        CheckAddress(edit, device, list, pcAddresses, check);
    if (edit.serverMode != 0)
        CheckServer(edit.serverPort, edit.serverIp, check);
    return check;
}

bool ProbeNewAddress(const std::string& localAddress, SettingsCheck& check) {
    // A check with refusals is never sent, so its address is not worth the wait.
    if (check.probeAddress == 0 || !check.refusals.empty())
        return false;
    CaptureLibrary& library = GetLinkContext().captureLibrary;
    if (library.Load() != 0)
        return false;
    bool answered = false;
    if (!ProbeArpAddress(library.Functions(), localAddress, check.probeAddress, answered,
                         RealClock(), std::chrono::milliseconds(1000)))
        return false;
    if (answered) {
        check.warnings.push_back(FormatText("IP address %s answered an ARP probe on the segment",
                                            FormatIpv4(check.probeAddress).c_str()));
    }
    // True means the probe was made, not that the address is free; the added warning tells the two
    // apart.
    return true;
}

SettingsCheck CheckAppliedSettings(const DeviceInfo& source, const ApplyOptions& options) {
    SettingsCheck check;
    // A server that is switched off, or not part of what is copied, is left unchecked.
    if (options.serverMode && source.serverMode != 0)
        CheckServer(source.serverPort, source.serverIp, check);
    return check;
}

} // namespace orvane

/*
 * Finds out whether an IPv4 address is in use by broadcasting one hand-built ARP request and
 * listening until a deadline for ARP sent from that address. ProbeArpAddress looks up the adapter
 * of the local address, takes its MAC address from the system's interface list, then opens and
 * filters a capture on it. The same capture handle sends the request and reads the answer.
 */
#include "link/capture/arp_probe.h"

#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include "core/ipv4_text.h"

namespace orvane {
namespace {

struct IfaddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// The hardware address of the adapter named `name`; false when it has none.
bool AdapterMac(const std::string& name, std::array<std::uint8_t, 6>& mac) {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return false;
    const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
    for (const ifaddrs* a = raw; a != nullptr; a = a->ifa_next) {
        // The system lists an interface once for each of its addresses, and only the AF_PACKET
        // entry carries the hardware address. An entry may also have no address at all, hence the
        // null test first.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET || name != a->ifa_name)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // Only a six-byte address fits the Ethernet header and the ARP fields, so an adapter with
        // another length cannot probe.
        if (link->sll_halen != mac.size())
            return false;
        std::memcpy(mac.data(), link->sll_addr, mac.size());
        return true;
    }
    return false;
}

} // namespace

std::array<std::uint8_t, kArpProbeFrameSize>
ArpProbeFrame(const std::array<std::uint8_t, 6>& sourceMac, std::uint32_t address) {
    // Zeroing matters: the two-byte fields are big-endian and only their non-zero bytes are set
    // below. Hardware type 1, for example, is f[14] = 0 and f[15] = 1.
    std::array<std::uint8_t, kArpProbeFrameSize> f{};
    std::memset(f.data(), 0xFF, 6);                 // destination: broadcast
    std::memcpy(f.data() + 6, sourceMac.data(), 6); // source
    f[12] = 0x08;                                   // type: ARP
    f[13] = 0x06;
    f[15] = 1;                                       // hardware: Ethernet
    f[16] = 0x08;                                    // protocol: IPv4
    f[18] = 6;                                       // hardware address length
    f[19] = 4;                                       // protocol address length
    f[21] = 1;                                       // request
    std::memcpy(f.data() + 22, sourceMac.data(), 6); // sender hardware address
    // Sender protocol address 28..31 and target hardware address 32..37 stay zero.
    std::memcpy(f.data() + 38, &address, 4); // target protocol address
    return f;
}

bool ProbeArpAddress(const CaptureFunctions& fn, const std::string& localAddress,
                     std::uint32_t address, bool& answered, const Clock& clock,
                     std::chrono::milliseconds wait) {
    answered = false;
    if (fn.sendpacket == nullptr)
        return false;
    CaptureAdapter adapter;
    std::string libraryError;
    if (FindCaptureAdapter(fn, localAddress, adapter, libraryError) != 0)
        return false;
    std::array<std::uint8_t, 6> mac{};
    if (!AdapterMac(adapter.name, mac))
        return false;
    std::string error;
    const PcapHandle handle = OpenCapture(fn, adapter.name, error);
    if (!handle)
        return false;
    const std::string filter = "arp src host " + FormatIpv4(address);
    // The filter is in place before the request goes out, so a fast answer is not missed.
    if (!SetCaptureFilter(fn, handle.get(), filter.c_str(), adapter.netmask))
        return false;
    const auto frame = ArpProbeFrame(mac, address);
    if (fn.sendpacket(handle.get(), frame.data(), static_cast<int>(frame.size())) != 0)
        return false;
    // The deadline is fixed once; packets that arrive do not prolong the wait.
    const auto end = clock.Now() + wait;
    while (clock.Now() < end) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int rc = fn.next_ex(handle.get(), &header, &data);
        if (rc < 0)
            break;
        if (rc == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - clock.Now());
            // The remainder is rounded down to whole milliseconds, so it can be 0 just before the
            // deadline; the loop then simply reads again until the time is up.
            if (left.count() > 0)
                WaitForPackets(fn, handle.get(), clock, left);
            continue;
        }
        // The filter lets only ARP from the address through; the sender address is checked
        // once more all the same.
        if (header->caplen >= 32 && std::memcmp(data + 28, &address, 4) == 0) {
            answered = true;
            break;
        }
    }
    return true;
}

} // namespace orvane

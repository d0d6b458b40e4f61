/*
 * Moves an IPv4 address on a host interface: it finds the interface that carries the old address,
 * builds libnl objects for the new and old address, then asks the kernel to add and delete them.
 * Addresses stay in network byte order throughout. Both objects are built before the first change,
 * so a failure up to that point leaves the host as it was.
 */
#include "interface_address.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <netlink/errno.h>
#include <netlink/route/addr.h>

#include "core/ipv4_text.h"

namespace orvane::sim {
namespace {

struct SocketFree {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
};
// libnl counts references to its address objects, so this drops one reference rather than freeing
// outright.
struct AddrPut {
    void operator()(nl_addr* a) const { nl_addr_put(a); }
};
struct RouteAddrPut {
    void operator()(rtnl_addr* a) const { rtnl_addr_put(a); }
};
struct IfaddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// The interface index and prefix length of `address` on this host, or index 0.
struct Carrier {
    unsigned index = 0;
    int prefix = 0;
};

// The first interface entry with this address wins. A failed getifaddrs looks the same to the
// caller as an address nobody carries: index 0.
Carrier FindCarrier(std::uint32_t address) {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return {};
    const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
    for (const ifaddrs* i = list.get(); i; i = i->ifa_next) {
        // getifaddrs also lists interfaces without an address, where ifa_addr is null.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (a->sin_addr.s_addr != address)
            continue;
        int prefix = 32;
        if (i->ifa_netmask)
            prefix = __builtin_popcount(
                reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        return {if_nametoindex(i->ifa_name), prefix};
    }
    return {};
}

std::unique_ptr<rtnl_addr, RouteAddrPut> AddressOn(unsigned index, std::uint32_t address,
                                                   int prefix) {
    std::unique_ptr<rtnl_addr, RouteAddrPut> a(rtnl_addr_alloc());
    const std::unique_ptr<nl_addr, AddrPut> local(nl_addr_build(AF_INET, &address, sizeof address));
    if (!a || !local)
        return nullptr;
    nl_addr_set_prefixlen(local.get(), prefix);
    rtnl_addr_set_ifindex(a.get(), static_cast<int>(index));
    rtnl_addr_set_family(a.get(), AF_INET);
    // The rtnl address takes its own reference, so local may be released when this function
    // returns.
    if (rtnl_addr_set_local(a.get(), local.get()) != 0)
        return nullptr;
    rtnl_addr_set_prefixlen(a.get(), prefix);
    return a;
}

} // namespace

bool MoveInterfaceAddress(std::uint32_t from, std::uint32_t to, int prefix, bool keepFrom,
                          std::string& error) {
    const Carrier carrier = FindCarrier(from);
    if (carrier.index == 0) {
        error = "no interface carries " + FormatIpv4(from);
        return false;
    }
    const std::unique_ptr<nl_sock, SocketFree> sock(nl_socket_alloc());
    if (!sock || nl_connect(sock.get(), NETLINK_ROUTE) != 0) {
        error = "no route netlink socket";
        return false;
    }
    const auto added = AddressOn(carrier.index, to, prefix);
    // The kernel compares the prefix when deleting, so the old address is described with the
    // prefix it has now, not the new one.
    const auto removed = AddressOn(carrier.index, from, carrier.prefix);
    if (!added || !removed) {
        error = "out of memory";
        return false;
    }
    // A new mask on the same address: the address is put back with its new prefix.
    if (to == from) {
        // The address put back below is the same one, so the final delete must not run.
        keepFrom = true;
        if (carrier.prefix == prefix)
            return true;
        if (const int e = rtnl_addr_delete(sock.get(), removed.get(), 0); e < 0) {
            error = "cannot remove " + FormatIpv4(from) + ": " + nl_geterror(e);
            return false;
        }
    }
    // For two different addresses the new one is added before the old one goes, so a failed add
    // leaves the old one in place. An address that already exists counts as added.
    if (const int e = rtnl_addr_add(sock.get(), added.get(), 0); e < 0 && e != -NLE_EXIST) {
        error =
            "cannot add " + FormatIpv4(to) + "/" + std::to_string(prefix) + ": " + nl_geterror(e);
        return false;
    }
    if (!keepFrom) {
        if (const int e = rtnl_addr_delete(sock.get(), removed.get(), 0); e < 0) {
            error = "cannot remove " + FormatIpv4(from) + ": " + nl_geterror(e);
            return false;
        }
    }
    return true;
}

} // namespace orvane::sim

/*
 * Builds the adapter list from the system's interface addresses and derives from it the link-local
 * routes and the local address offered to the user. EnumerateAdapters groups the addresses by
 * interface, and ListAdapters adds a route for each result. InterfaceAddresses turns the list into
 * text entries, from which ChooseLocalAddress picks one.
 */
#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>

#include "core/ipv4_text.h"
#include "link/host/link_context.h"

namespace orvane {
namespace {

struct IfaddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

constexpr std::string_view kLoopbackText = "127.0.0.1";
constexpr std::string_view kLinkLocalPrefix = "169.254.";

// An address label such as "eth0:1" names the interface "eth0".
std::string InterfaceName(const char* label) {
    std::string name(label);
    if (const auto colon = name.find(':'); colon != std::string::npos)
        name.resize(colon);
    return name;
}

} // namespace

int EnumerateAdapters(std::vector<Adapter>& adapters) {
    adapters.clear();
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return kErrListAdapters;
    const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
    // Interfaces in the order the system first reports them; IPv4 addresses in their order.
    std::vector<Adapter> seen;
    // The system reports one entry per address, so an interface can appear several times; its
    // entries are merged by name.
    for (const ifaddrs* a = list.get(); a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        const std::string name = InterfaceName(a->ifa_name);
        auto it = std::find_if(seen.begin(), seen.end(),
                               [&](const Adapter& x) { return x.name == name; });
        if (it == seen.end()) {
            // An interface is recorded even when this entry is not IPv4, which fixes its place in
            // the order.
            seen.push_back({name, if_nametoindex(name.c_str()), {}, {}});
            it = seen.end() - 1;
        }
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
            it->ipv4.push_back(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
            // A missing mask is taken as a host of its own (/32).
            const bool hasMask = a->ifa_netmask && a->ifa_netmask->sa_family == AF_INET;
            // One mask is pushed for each address, so both vectors keep matching indexes.
            it->ipv4Masks.push_back(
                hasMask ? reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr
                        : 0xFFFFFFFFu);
        }
    }
    // Dropping adapters without IPv4 is what lets ListAdapters call front() unchecked.
    for (Adapter& a : seen) {
        if (!a.ipv4.empty())
            adapters.push_back(std::move(a));
    }
    return kLinkOk;
}

int ListAdapters(LinkContext& context, std::vector<Adapter>& adapters) {
    if (EnumerateAdapters(adapters) != kLinkOk)
        return kErrListAdapters;
    for (const Adapter& a : adapters) {
        // A route that cannot be set is not reported: the adapter is still offered.
        static_cast<void>(SetLinkLocalRoute(context, a.ifindex, a.ipv4.front()));
    }
    return kLinkOk;
}

std::vector<std::string> InterfaceAddresses(const std::vector<Adapter>& adapters) {
    std::vector<std::string> entries;
    for (const Adapter& a : adapters) {
        if (a.ipv4.empty())
            continue;
        std::string text = FormatIpv4(a.ipv4.front());
        if (text != kLoopbackText)
            entries.push_back(std::move(text));
    }
    return entries;
}

std::string ChooseLocalAddress(const std::vector<std::string>& entries) {
    std::string first;
    for (const std::string& e : entries) {
        if (e == kLoopbackText)
            continue;
        if (!e.starts_with(kLinkLocalPrefix))
            return e;
        if (first.empty())
            first = e;
    }
    return first;
}

} // namespace orvane

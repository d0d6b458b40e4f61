/*
 * Keeps the process-wide link context and the link-local routes it owns, talking to the kernel
 * through short-lived netlink sockets. SetLinkLocalRoute adds a route and stores its object in the
 * context; the context's destructor uses those stored objects to delete the same routes again.
 * GetLinkContext and DestroyLinkContext guard the global pointer with one mutex, but the mutex
 * does not cover the route fields, which SetLinkLocalRoute changes without locking.
 */
#include "link/host/link_context.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <netlink/netlink.h>
#include <netlink/route/route.h>

namespace orvane {
namespace {

struct SocketFree {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
};
struct CacheFree {
    void operator()(nl_cache* c) const { nl_cache_free(c); }
};
struct AddrPut {
    void operator()(nl_addr* a) const { nl_addr_put(a); }
};
struct NexthopFree {
    void operator()(rtnl_nexthop* nh) const { rtnl_route_nh_free(nh); }
};
using SocketPtr = std::unique_ptr<nl_sock, SocketFree>;
using CachePtr = std::unique_ptr<nl_cache, CacheFree>;
using AddrPtr = std::unique_ptr<nl_addr, AddrPut>;
using NexthopPtr = std::unique_ptr<rtnl_nexthop, NexthopFree>;

// The bytes 7F 00 00 01 as a little-endian host loads them, so the value compares directly with
// s_addr.
constexpr std::uint32_t kLoopback = 0x0100007Fu;     // 127.0.0.1, network order
constexpr std::uint32_t kLinkLocalNet = 0x0000FEA9u; // 169.254.0.0, network order
constexpr int kLinkLocalPrefix = 16;

std::mutex g_contextMutex;
std::unique_ptr<LinkContext> g_context;

// Gives a connected routing socket or null; a socket that was allocated but failed to connect is
// freed here.
SocketPtr ConnectRoute() {
    SocketPtr sock(nl_socket_alloc());
    if (sock && nl_connect(sock.get(), NETLINK_ROUTE) != 0)
        sock.reset();
    return sock;
}

// The address is taken as four bytes in network order; the result is null when libnl cannot
// allocate it.
AddrPtr Ipv4Addr(std::uint32_t address, int prefix) {
    AddrPtr a(nl_addr_build(AF_INET, &address, sizeof address));
    if (a)
        nl_addr_set_prefixlen(a.get(), prefix);
    return a;
}

// True when some route of the table goes through interface `ifindex`.
bool InterfaceHasRoute(nl_cache* cache, unsigned ifindex) {
    for (nl_object* o = nl_cache_get_first(cache); o; o = nl_cache_get_next(o)) {
        auto* route = reinterpret_cast<rtnl_route*>(o);
        // A multipath route has several next hops, so each one is compared, not just the first.
        const int n = rtnl_route_get_nnexthops(route);
        for (int i = 0; i < n; ++i) {
            rtnl_nexthop* nh = rtnl_route_nexthop_n(route, i);
            if (nh && rtnl_route_nh_get_ifindex(nh) == static_cast<int>(ifindex))
                return true;
        }
    }
    return false;
}

// 169.254.0.0/16 dev <ifindex> src <address> metric 30, main table, scope link.
RoutePtr BuildLinkLocalRoute(unsigned ifindex, std::uint32_t address) {
    RoutePtr route(rtnl_route_alloc());
    const AddrPtr dst = Ipv4Addr(kLinkLocalNet, kLinkLocalPrefix);
    const AddrPtr src = Ipv4Addr(address, 32);
    NexthopPtr nh(rtnl_route_nh_alloc());
    // One test covers all four allocations; whichever succeeded are freed by their owners on
    // return.
    if (!route || !dst || !src || !nh)
        return nullptr;
    rtnl_route_set_family(route.get(), AF_INET);
    rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
    rtnl_route_set_type(route.get(), RTN_UNICAST);
    rtnl_route_set_scope(route.get(), RT_SCOPE_LINK);
    rtnl_route_set_protocol(route.get(), RTPROT_STATIC);
    rtnl_route_set_priority(route.get(), kLinkLocalRouteMetric);
    if (rtnl_route_set_dst(route.get(), dst.get()) != 0 ||
        rtnl_route_set_pref_src(route.get(), src.get()) != 0)
        return nullptr;
    rtnl_route_nh_set_ifindex(nh.get(), static_cast<int>(ifindex));
    rtnl_route_add_nexthop(route.get(), nh.release()); // the route owns it from here
    return route;
}

} // namespace

void RouteFree::operator()(rtnl_route* route) const {
    rtnl_route_put(route);
}

LinkContext::~LinkContext() {
    captureLibrary.Unload();
    if (changedRouteCount == 0)
        return;
    // One socket serves all deletions. If it cannot be opened, the route objects are still
    // released, but the kernel keeps its routes.
    const SocketPtr sock = ConnectRoute();
    for (int i = 0; i < changedRouteCount; ++i) {
        if (sock && changedRoutes[i])
            rtnl_route_delete(sock.get(), changedRoutes[i].get(), 0);
        changedRoutes[i].reset();
    }
}

LinkContext& GetLinkContext() {
    // The lock spans both the test and the creation, so two threads making the first call cannot
    // create two contexts.
    const std::lock_guard lock(g_contextMutex);
    if (!g_context)
        g_context = std::make_unique<LinkContext>();
    return *g_context;
}

void DestroyLinkContext() {
    // Declared outside the inner block so that it outlives the lock; a GetLinkContext call during
    // the teardown is not held up and gets a fresh context.
    std::unique_ptr<LinkContext> context;
    {
        const std::lock_guard lock(g_contextMutex);
        context = std::move(g_context);
    }
    // The teardown runs in the context's destructor, outside the lock.
}

int SetLinkLocalRoute(LinkContext& context, unsigned ifindex, std::uint32_t address) {
    if (address == kLoopback)
        return kLinkOk;
    // Tested before any netlink work: with four routes stored, a fifth adapter gets kErrRoutesFull
    // and the array is never overrun.
    if (context.changedRouteCount >= kMaxChangedRoutes)
        return kErrRoutesFull;
    const SocketPtr sock = ConnectRoute();
    if (!sock)
        return kErrRouteTableRead;
    nl_cache* raw = nullptr;
    if (rtnl_route_alloc_cache(sock.get(), AF_INET, 0, &raw) != 0)
        return kErrRouteTableRead;
    const CachePtr table(raw);
    // An interface that no IPv4 route goes through is left alone.
    if (!InterfaceHasRoute(table.get(), ifindex))
        return kErrRouteNotSet;
    RoutePtr route = BuildLinkLocalRoute(ifindex, address);
    if (!route)
        return kErrNoBuffer;
    // Not exclusive, so each adapter gets its own route beside those of the others (the
    // kernel keys routes by prefix and metric); a route identical to ours that is there
    // already is still refused, and is then neither counted nor deleted at teardown.
    if (rtnl_route_add(sock.get(), route.get(), 0) != 0)
        return kErrRouteNotSet;
    // Stored only after the kernel accepted the route, so the count covers just the routes to
    // delete later. With a count of 2, the route goes into slot 2 and the count becomes 3.
    context.changedRoutes[context.changedRouteCount++] = std::move(route);
    return kLinkOk;
}

} // namespace orvane

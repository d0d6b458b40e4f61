#pragma once
// The link context: the one process-wide object holding what the link layer keeps between
// operations (the capture library handle and the link-local routes this program added), and
// the local adapter list behind the interface choice.
//
// Link-local route: while the program runs, each adapter gets 169.254.0.0/16 as a device route
// with the adapter's own address as preferred source, metric 30, added through rtnetlink. At
// most four are added; exactly those are deleted at teardown. Without the right to change
// routes, or when the route exists already, nothing is added and nothing is reported.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "link/capture/capture_library.h"

struct rtnl_route; // libnl-route-3

namespace orvane {

inline constexpr int kMaxChangedRoutes = 4;
inline constexpr std::uint32_t kLinkLocalRouteMetric = 30;

struct RouteFree {
    void operator()(rtnl_route* route) const;
};
using RoutePtr = std::unique_ptr<rtnl_route, RouteFree>;

class LinkContext {
public:
    LinkContext() = default;
    LinkContext(const LinkContext&) = delete;
    LinkContext& operator=(const LinkContext&) = delete;
    ~LinkContext(); // the teardown: unloads the capture library, deletes the added routes

    // The packet-capture library once it is loaded; unloaded at teardown.
    CaptureLibrary captureLibrary;

    // Routes added so far (0..4), in the order set, kept for their removal.
    int changedRouteCount = 0;
    std::array<RoutePtr, kMaxChangedRoutes> changedRoutes;
};

// The context, created on the first call from any thread; later calls return the same one.
LinkContext& GetLinkContext();

// Tears the context down (capture library unloaded, added routes deleted) and releases it.
// A later GetLinkContext creates a fresh one.
void DestroyLinkContext();

// Loads the packet-capture library into the context unless it is loaded: 0,
// kCaptureLibraryMissing or kCaptureFunctionMissing.
[[nodiscard]] inline int LoadCaptureLibrary(LinkContext& context) {
    return context.captureLibrary.Load();
}

// One local adapter with its IPv4 addresses (network byte order) in the order the system
// reports them, and the subnet mask of each (network byte order, same order).
struct Adapter {
    std::string name;
    unsigned ifindex = 0;
    std::vector<std::uint32_t> ipv4;
    std::vector<std::uint32_t> ipv4Masks;
};

// The adapters that carry IPv4 addresses, in the system's order. Changes nothing.
// Returns 0 or kErrListAdapters.
[[nodiscard]] int EnumerateAdapters(std::vector<Adapter>& adapters);

// EnumerateAdapters, then SetLinkLocalRoute for each adapter's first address (results not
// acted upon). Returns 0 or kErrListAdapters.
[[nodiscard]] int ListAdapters(LinkContext& context, std::vector<Adapter>& adapters);

// Adds the link-local route through adapter `ifindex` with its address `address` (network
// order). 127.0.0.1 changes nothing and gives 0. Returns 0, kErrNoBuffer, kErrRoutesFull,
// kErrRouteTableRead or kErrRouteNotSet.
[[nodiscard]] int SetLinkLocalRoute(LinkContext& context, unsigned ifindex, std::uint32_t address);

// The entries of the interface choice: each adapter's first IPv4 address as dotted text, in
// adapter order, leaving out "127.0.0.1".
std::vector<std::string> InterfaceAddresses(const std::vector<Adapter>& adapters);

// The local address chosen from those entries: "127.0.0.1" is skipped, the first entry that is
// not link-local ("169.254." prefix) is preferred, else the first entry; empty when none.
std::string ChooseLocalAddress(const std::vector<std::string>& entries);

} // namespace orvane

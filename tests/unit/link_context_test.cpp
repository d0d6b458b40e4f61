// The local address choice and the adapter list. Changing routes is tried in the network tests,
// inside namespaces of their own.

#include <gtest/gtest.h>

#include "core/ipv4_text.h"
#include "link/host/link_context.h"

namespace orvane {
namespace {

TEST(ChooseLocalAddress, PrefersTheFirstAddressThatIsNotLinkLocal) {
    const struct {
        std::vector<std::string> entries;
        std::string chosen;
    } rows[] = {
        {{}, ""},
        {{"127.0.0.1"}, ""},
        {{"169.254.3.4"}, "169.254.3.4"},
        {{"169.254.3.4", "198.18.0.7"}, "198.18.0.7"},
        {{"198.18.0.7", "198.19.0.8"}, "198.18.0.7"},
        {{"169.254.3.4", "169.254.9.9"}, "169.254.3.4"},
        {{"127.0.0.1", "169.254.3.4"}, "169.254.3.4"},
        // Only the prefix marks a link-local address.
        {{"169.254.3.4", "1.169.254.3"}, "1.169.254.3"},
    };
    for (const auto& row : rows) {
        std::string list;
        for (const auto& e : row.entries)
            list += e + " ";
        SCOPED_TRACE(list);
        EXPECT_EQ(ChooseLocalAddress(row.entries), row.chosen);
    }
}

TEST(InterfaceAddresses, TakesEachAdaptersFirstAddressAndLeavesOutLoopback) {
    auto ip = [](const char* text) { return *ParseIpv4(text); };
    const std::vector<Adapter> adapters = {
        {"lo", 1, {ip("127.0.0.1")}, {}},
        {"eth0", 2, {ip("169.254.7.7"), ip("198.18.0.5")}, {}},
        {"eth1", 3, {ip("198.19.1.1")}, {}},
        {"lo2", 4, {ip("127.0.0.2")}, {}},
    };
    EXPECT_EQ(InterfaceAddresses(adapters),
              (std::vector<std::string>{"169.254.7.7", "198.19.1.1", "127.0.0.2"}));
    EXPECT_EQ(ChooseLocalAddress(InterfaceAddresses(adapters)), "198.19.1.1");
}

TEST(EnumerateAdapters, ListsLoopbackWithItsAddressMaskAndIndex) {
    std::vector<Adapter> adapters;
    ASSERT_EQ(EnumerateAdapters(adapters), kLinkOk);
    const auto lo = std::find_if(adapters.begin(), adapters.end(),
                                 [](const Adapter& a) { return a.name == "lo"; });
    // Stops the test here, because the checks below dereference lo.
    ASSERT_NE(lo, adapters.end());
    EXPECT_GT(lo->ifindex, 0u);
    // front() on an empty vector is undefined, so this too has to stop the test.
    ASSERT_FALSE(lo->ipv4.empty());
    EXPECT_EQ(FormatIpv4(lo->ipv4.front()), "127.0.0.1");
    // One mask per address, in the same order.
    ASSERT_EQ(lo->ipv4Masks.size(), lo->ipv4.size());
    EXPECT_EQ(FormatIpv4(lo->ipv4Masks.front()), "255.0.0.0");
}

TEST(LinkContext, IsCreatedOnceAndAfreshAfterTeardown) {
    LinkContext& first = GetLinkContext();
    EXPECT_EQ(&GetLinkContext(), &first);
    EXPECT_EQ(first.changedRouteCount, 0);
    // Loopback never gets a route and counts none.
    EXPECT_EQ(SetLinkLocalRoute(first, 1, *ParseIpv4("127.0.0.1")), kLinkOk);
    EXPECT_EQ(first.changedRouteCount, 0);
    // The reference first must not be used from here on, so the next check asks for the context
    // again. The second teardown leaves no context behind for tests that run later.
    DestroyLinkContext();
    EXPECT_EQ(GetLinkContext().changedRouteCount, 0);
    DestroyLinkContext();
}

} // namespace
} // namespace orvane

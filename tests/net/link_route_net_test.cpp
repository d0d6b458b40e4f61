// Link-local routes in a namespace of the test's own, read back with the ip command: at most
// four are added, a route that exists already is neither counted nor deleted, and teardown
// deletes exactly the routes that were added.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "core/ipv4_text.h"
#include "link/host/link_context.h"
#include "net_bed.h"

namespace orvane {
namespace {

using namespace test;

class RouteNet : public ::testing::Test {
protected:
    void SetUp() override { ORVANE_REQUIRE_ROOT(); }

    // Veth pairs inside the namespace, each end an adapter with one address of its own, all
    // up: "e0" 198.18.20.1/24, "e1" 198.18.21.1/24, ...
    void MakeAdapters(int count) {
        ASSERT_TRUE(ns_.Created());
        ASSERT_TRUE(ns_.Ip("link set lo up"));
        for (int i = 0; i < count; i += 2) {
            const std::string a = "e" + std::to_string(i), b = "e" + std::to_string(i + 1);
            ASSERT_TRUE(ns_.Ip("link add " + a + " type veth peer name " + b));
        }
        for (int i = 0; i < count + (count % 2); ++i) {
            const std::string e = "e" + std::to_string(i);
            if (i < count) {
                ASSERT_TRUE(ns_.Ip("addr add 198.18." + std::to_string(20 + i) + ".1/24 dev " + e));
            }
            ASSERT_TRUE(ns_.Ip("link set " + e + " up"));
        }
    }

    // The link-local routes of the namespace as `ip route` prints them, one a line.
    std::string Routes() const { return ns_.IpOutput("route show 169.254.0.0/16"); }

    static int Lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    BareNamespace ns_;
};

TEST_F(RouteNet, FifthAdapterIsOfferedButGetsNoRoute) {
    MakeAdapters(5);
    {
        NetnsGuard inside(ns_.Name());
        ASSERT_TRUE(inside.Entered());
        LinkContext& context = GetLinkContext();
        std::vector<Adapter> adapters;
        ASSERT_EQ(ListAdapters(context, adapters), kLinkOk);
        EXPECT_EQ(context.changedRouteCount, kMaxChangedRoutes);
        const auto entries = InterfaceAddresses(adapters);
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(ChooseLocalAddress(entries), entries.front());
        EXPECT_EQ(SetLinkLocalRoute(context, adapters.back().ifindex, adapters.back().ipv4[0]),
                  kErrRoutesFull);
        const std::string routes = Routes();
        EXPECT_EQ(Lines(routes), 4) << routes;
        for (int i = 0; i < 4; ++i) {
            const std::string line = "169.254.0.0/16 dev e" + std::to_string(i);
            EXPECT_NE(routes.find(line), std::string::npos) << routes;
            EXPECT_NE(routes.find("src 198.18." + std::to_string(20 + i) + ".1 metric 30"),
                      std::string::npos)
                << routes;
        }
        EXPECT_EQ(routes.find("dev e4"), std::string::npos) << routes;
        DestroyLinkContext();
    }
    EXPECT_EQ(Routes(), "");
}

TEST_F(RouteNet, RoutesOfOthersAreKeptAndAnIdenticalOneIsNotCounted) {
    MakeAdapters(2);
    // Left by an earlier run that ended without teardown: exactly the route e0 would get.
    ASSERT_TRUE(ns_.Ip("route add 169.254.0.0/16 dev e0 proto static scope link "
                       "src 198.18.20.1 metric 30"));
    // Someone else's link-local route on e1, with another metric.
    ASSERT_TRUE(ns_.Ip("route add 169.254.0.0/16 dev e1 metric 1000"));
    {
        NetnsGuard inside(ns_.Name());
        ASSERT_TRUE(inside.Entered());
        std::vector<Adapter> adapters;
        ASSERT_EQ(ListAdapters(GetLinkContext(), adapters), kLinkOk);
        EXPECT_EQ(GetLinkContext().changedRouteCount, 1); // e1's metric-30 route only
        EXPECT_EQ(Lines(Routes()), 3) << Routes();
        DestroyLinkContext();
    }
    const std::string routes = Routes();
    EXPECT_EQ(Lines(routes), 2) << routes;
    EXPECT_NE(routes.find("dev e0 proto static scope link src 198.18.20.1 metric 30"),
              std::string::npos)
        << routes;
    EXPECT_NE(routes.find("dev e1 scope link metric 1000"), std::string::npos) << routes;
}

TEST_F(RouteNet, AdapterThatIsDownGetsNoRouteAndIsStillOffered) {
    MakeAdapters(2);
    ASSERT_TRUE(ns_.Ip("link set e1 down"));
    NetnsGuard inside(ns_.Name());
    ASSERT_TRUE(inside.Entered());
    std::vector<Adapter> adapters;
    ASSERT_EQ(ListAdapters(GetLinkContext(), adapters), kLinkOk);
    EXPECT_EQ(GetLinkContext().changedRouteCount, 1);
    auto offered = InterfaceAddresses(adapters);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"198.18.20.1", "198.18.21.1"}));
    DestroyLinkContext();
}

TEST_F(RouteNet, WithoutTheRightToChangeRoutesAdaptersAreStillListed) {
    MakeAdapters(2);
    // A child enters the namespace, gives up root and lists the adapters there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NetnsGuard inside(ns_.Name());
        if (!inside.Entered() || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        std::vector<Adapter> adapters;
        const int r = ListAdapters(GetLinkContext(), adapters);
        const bool silent = r == kLinkOk && GetLinkContext().changedRouteCount == 0;
        _exit(silent && InterfaceAddresses(adapters).size() == 2 ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Routes(), "");
}

} // namespace
} // namespace orvane

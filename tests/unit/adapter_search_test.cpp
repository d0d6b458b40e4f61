// The search over several adapters without a network: how replies heard on each adapter are
// merged into the list, and which adapter later commands to a device go through.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "core/ipv4_text.h"
#include "discovery/adapter_search.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

std::uint32_t Ip(const char* text) {
    return inet_addr(text);
}

AdapterEntry Reply(std::uint32_t id, const char* from, const char* adapter) {
    AdapterEntry e;
    e.entry.deviceId = id;
    e.entry.deviceType = 1;
    e.entry.address = Ip(from);
    e.entry.port = 1470;
    e.adapter = Ip(adapter);
    return e;
}

TEST(MergeAdapterEntries, ATerminalHeardOnTwoAdaptersIsListedOnceThroughTheFirst) {
    CDeviceList list;
    MergeAdapterEntries(list,
                        {Reply(7, "198.18.4.1", "198.18.0.1"), Reply(8, "198.19.4.2", "198.19.0.1"),
                         Reply(7, "198.18.4.1", "198.19.0.1")});
    ASSERT_EQ(list.DeviceCount(), 2);
    const DeviceInfo* seven = list.FindDevice(7);
    EXPECT_EQ(seven->foundThrough, Ip("198.18.0.1"));
    EXPECT_EQ(seven->alsoFoundThrough, Ip("198.19.0.1"));
    EXPECT_EQ(seven->status, 0u); // new: not yet read, not marked unread
    const DeviceInfo* eight = list.FindDevice(8);
    EXPECT_EQ(eight->foundThrough, Ip("198.19.0.1"));
    EXPECT_EQ(eight->alsoFoundThrough, 0u);

    // The next search hears 7 on one adapter only: the second adapter is forgotten, and a
    // terminal found again through another adapter now goes through that one.
    MergeAdapterEntries(list, {Reply(7, "198.18.4.1", "198.19.0.1")});
    EXPECT_EQ(list.FindDevice(7)->foundThrough, Ip("198.19.0.1"));
    EXPECT_EQ(list.FindDevice(7)->alsoFoundThrough, 0u);
    EXPECT_EQ(list.FindDevice(7)->status, DEVICE_CANNOT_READ_CONFIG);
    EXPECT_EQ(list.FindDevice(8)->foundThrough, Ip("198.19.0.1")); // not heard: kept
}

TEST(MergeAdapterEntries, ATerminalAnsweringTwiceOnOneAdapterIsNoSecondAdapter) {
    CDeviceList list;
    MergeAdapterEntries(
        list, {Reply(7, "198.18.4.1", "198.18.0.1"), Reply(7, "198.18.4.1", "198.18.0.1")});
    EXPECT_EQ(list.DeviceCount(), 1);
    EXPECT_EQ(list.FindDevice(7)->alsoFoundThrough, 0u);
}

// A PC with two adapters, 198.18.0.1/16 and 198.19.0.1/16.
std::vector<Adapter> TwoAdapters() {
    Adapter lo{"lo", 1, {Ip("127.0.0.1")}, {Ip("255.0.0.0")}};
    Adapter eth0{"eth0", 2, {Ip("198.18.0.1")}, {Ip("255.255.0.0")}};
    Adapter eth1{"eth1", 3, {Ip("198.19.0.1")}, {Ip("255.255.0.0")}};
    return {lo, eth0, eth1};
}

TEST(DeviceLocalAddress, FollowsTheAdapterTheDeviceWasFoundThrough) {
    CDeviceList list;
    test::Fill(list, {{101, {{11}}}, {102}, {103}, {104}});
    auto slots = list.Slots();
    // Found through eth1 although its address would fit eth0.
    slots[0].mainInfo.ipAddress = Ip("198.18.4.1");
    slots[0].mainInfo.foundThrough = Ip("198.19.0.1");
    // Found through an adapter the PC no longer has: the subnet decides.
    slots[1].mainInfo.ipAddress = Ip("198.19.4.2");
    slots[1].mainInfo.foundThrough = Ip("198.20.0.1");
    // Never found by a search (a loaded file, Add): the subnet decides.
    slots[2].mainInfo.ipAddress = Ip("198.19.4.3");
    // In no subnet of the PC: the address the interface choice picks.
    slots[3].mainInfo.ipAddress = Ip("169.254.9.9");

    const struct {
        std::uint32_t id;
        const char* local;
    } cases[] = {{101, "198.19.0.1"}, {11, "198.19.0.1"},  {102, "198.19.0.1"},
                 {103, "198.19.0.1"}, {104, "198.18.0.1"}, {999, "198.18.0.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(DeviceLocalAddress(list, c.id, TwoAdapters()), c.local);
    }
}

} // namespace
} // namespace orvane

// Classifying ARP findings and merging them into the device list; the ARP workers when the
// capture library is not loaded.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "support/recording_host.h"
#include "discovery/arp_merge.h"
#include "discovery/arp_workers.h"
#include "link/host/link_context.h"
#include "support/recording_views.h"

namespace orvane {
namespace {

// Checks how an ARP finding becomes a device type and how a batch of findings enters the device
// list. Finding() builds the input for both: a device ID, a code and an address in network byte
// order. The type comes from the ID and the code together, under one of two rule sets, and the
// merge stores it in the slot it fills. The worker test runs both ARP workers up to their failure
// message, with the capture library unloaded in the shared link context, and compares the ordered
// calls that the host recorded.
ArpFinding Finding(std::uint32_t deviceId, std::uint8_t code, const char* ip = "198.18.4.4") {
    ArpFinding f;
    f.deviceId = deviceId;
    f.typeHint = code;
    f.address = inet_addr(ip);
    return f;
}

TEST(ArpClassifyTest, RulesInOrder) {
    constexpr std::uint32_t kPlainId = 0x20000001; // 536870913: in no ID range
    const struct {
        std::uint32_t id;
        std::uint8_t code;
        int advanced;
        int detect;
    } rows[] = {
        {kPlainId, 120, 4, 4}, // a code rule
        {kPlainId, 5, 5, 5},   // nothing matches: the code itself
        {kPlainId, 37, 1, 1},
        {kPlainId, 47, 1, 1},
        {kPlainId, 48, 48, 48},
        {kPlainId, 17, 3, 3},
        {kPlainId, 31, 3, 3},
        {kPlainId, 128, 5, 5},
        {kPlainId, 143, 5, 5},
        {kPlainId, 152, 8, 8},
        {kPlainId, 167, 8, 8},
        {kPlainId, 251, 9, 9},
        {kPlainId, 255, 9, 9},
        {kPlainId, 0, 0, 0},
        // Code 111: product 13 under Detect; under Advanced Search only in its ID range.
        {kPlainId, 111, 111, 13},
        {544108000, 111, 13, 13},
        {544157999, 111, 13, 13},
        {544158000, 111, 111, 13},
        {544108000, 90, 13, 90},
        // ID ranges, bounds inclusive; a code rule before them wins.
        {543227904, 90, 2, 2},
        {544107903, 90, 2, 2},
        {543227903, 90, 90, 90},
        {543227904, 120, 4, 4},
        {540084000, 90, 12, 12},
        {540183999, 90, 12, 12},
        {542500000, 90, 12, 12},
        {543159999, 90, 12, 12},
        {542189330, 90, 10, 10},
        {542499329, 90, 10, 10},
        {540388784, 90, 17, 17},
        {542070000, 90, 17, 17},
        {542070001, 90, 14, 14},
        {542170000, 90, 14, 14},
        {542170001, 90, 90, 90},
    };
    for (const auto& row : rows) {
        // The code is a uint8_t, which a stream prints as a character; the cast makes a failure
        // show 120 and not "x".
        SCOPED_TRACE(::testing::Message() << "id " << row.id << " code " << int(row.code));
        // The same finding goes through both rule sets, as they can differ: ID 544108000 with code
        // 90 is type 13 here but stays 90 under Detect, while the plain ID with code 111 stays 111
        // here and is 13 there.
        EXPECT_EQ(ClassifyArpFinding(Finding(row.id, row.code), ArpRules::AdvancedSearch),
                  row.advanced);
        EXPECT_EQ(ClassifyArpFinding(Finding(row.id, row.code), ArpRules::Detect), row.detect);
    }
}

TEST(ArpMergeTest, AddsNewDevicesOnceAndLeavesListedOnesAlone) {
    CDeviceList list;
    DeviceInfo listed;
    listed.deviceId = 0x20780001;
    listed.deviceType = 2;
    listed.ipAddress = inet_addr("198.18.9.9");
    listed.port = 1470;
    ASSERT_NE(list.AddDevice(listed), nullptr);
    // Cleared by hand so that a merge that marked the listed device as pending again would show
    // below.
    list.Slots()[0].configPending = 0;

    // In order: a new device, the listed one with another address, the new one repeated, the new
    // one with another address, and a second new device. Repeats within one batch must be caught
    // as well as devices already in the list.
    const ArpFinding findings[] = {
        Finding(0x20780002, 0x78, "198.19.50.5"), Finding(0x20780001, 0x78, "198.18.1.1"),
        Finding(0x20780002, 0x78, "198.19.50.5"), Finding(0x20780002, 0x78, "198.19.50.6"),
        Finding(0x2005AB01, 5, "198.18.2.2"),
    };
    // The result counts devices added, not findings: five findings hold three distinct IDs, one of
    // them already listed, so 2 are added and the list grows from 1 to 3.
    EXPECT_EQ(MergeArpFindings(list, findings, ArpRules::Detect), 2);
    EXPECT_EQ(list.DeviceCount(), 3);

    // The listed device is not changed.
    const DeviceSlot& first = list.Slots()[0];
    EXPECT_EQ(first.mainInfo.deviceType, 2);
    EXPECT_EQ(first.mainInfo.ipAddress, inet_addr("198.18.9.9"));
    EXPECT_EQ(first.configPending, 0);

    // The new one: first finding's address, pending, every setting not yet read.
    const DeviceSlot& added = list.Slots()[1];
    EXPECT_TRUE(added.inUse);
    EXPECT_EQ(added.configPending, 1);
    EXPECT_EQ(added.slaveCount, 0);
    const DeviceInfo& d = added.mainInfo;
    EXPECT_EQ(d.deviceId, 0x20780002u);
    EXPECT_EQ(d.deviceType, 4); // code 0x78 = 120
    EXPECT_EQ(d.ipAddress, inet_addr("198.19.50.5"));
    EXPECT_EQ(d.port, -1);
    EXPECT_EQ(d.dhcp, -1);
    EXPECT_EQ(d.serverMode, -1);
    // Not every unread field starts at -1: the server address, the status and the log count start
    // at 0.
    EXPECT_EQ(d.serverIp, 0u);
    EXPECT_EQ(d.serverPort, -1);
    EXPECT_EQ(d.status, 0u);
    EXPECT_EQ(d.rs485Mode, -1);
    EXPECT_EQ(d.logCount, 0);
    EXPECT_EQ(TextOf(d.modelText), "");
    EXPECT_EQ(TextOf(d.firmwareText), "");
    // New devices take slots in the order of their findings. ID 0x2005AB01 is 537242369, below the
    // ID ranges, and code 5 has no rule, so the code itself becomes the type.
    EXPECT_EQ(list.Slots()[2].mainInfo.deviceType, 5);
}

TEST(ArpMergeTest, FullListDropsFindings) {
    CDeviceList list;
    for (int i = 0; i < MAX_DEVICE_SLOTS; ++i) {
        DeviceInfo d;
        // Distinct IDs, so that each call takes a slot of its own and the loop fills the list.
        d.deviceId = 1000 + static_cast<std::uint32_t>(i);
        ASSERT_NE(list.AddDevice(d), nullptr);
    }
    const ArpFinding findings[] = {Finding(0x20000077, 5)};
    EXPECT_EQ(MergeArpFindings(list, findings, ArpRules::AdvancedSearch), 0);
    EXPECT_EQ(list.DeviceCount(), MAX_DEVICE_SLOTS);
}

// The capture step reports -306 when the library is not loaded (it was unloaded meanwhile).
TEST(ArpWorkersTest, WithoutTheCaptureLibrary) {
    // The library's state lives in the link context that the workers use, so it is unloaded before
    // either of them runs.
    GetLinkContext().captureLibrary.Unload();
    DiscoveryEndpoint endpoint;
    endpoint.localAddress = "127.0.0.1";
    endpoint.targets.broadcast.address = inet_addr("127.0.0.1");
    {
        RecordingHost host;
        CDeviceList list;
        test::RecordingViews views(host, list);
        AdvancedSearchWorker(host, views, list, endpoint);
        // The order counts: the message comes while the marquee still runs, and "finish" is last.
        // The tree is rebuilt even though the search failed.
        EXPECT_EQ(host.Transcript(), (std::vector<std::string>{
                                         "caption Advanced Search",
                                         "stop disabled",
                                         "line1: Searching devices in a subnet using ARP protocol.",
                                         "marquee on",
                                         "message: Cannot search devices: -306",
                                         "RebuildDeviceTree",
                                         "marquee off",
                                         "finish",
                                     }));
    }
    {
        RecordingHost host;
        CDeviceList list;
        test::RecordingViews views(host, list);
        DetectWorker(host, views, list, endpoint, 10);
        // Unlike the search, this worker enables the stop button and does not rebuild the tree
        // after the failure.
        EXPECT_EQ(host.Transcript(),
                  (std::vector<std::string>{
                      "caption Detect Device",
                      "line1: Reset a device which cannot be found using other searching methods.",
                      "marquee on",
                      "stop enabled",
                      "message: Cannot detect devices: -306",
                      "marquee off",
                      "finish",
                  }));
    }
    // Drops the context this test changed, so that later tests in the same process do not inherit
    // the unloaded library.
    DestroyLinkContext();
}

} // namespace
} // namespace orvane

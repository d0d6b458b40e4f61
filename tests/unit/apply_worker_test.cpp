// Applying settings to other devices: which devices are offered in which group and order,
// which options a source can give, and what the worker shows and returns. The targets here
// fail before anything is sent (not listed, no blocks) or reach a scripted loopback terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>

#include "discovery/apply_worker.h"
#include "link/tcp/command_codes.h"
#include "support/device_fixtures.h"
#include "support/fake_terminal.h"
#include "support/family_blocks.h"
#include "support/recording_host.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"
#include "support/virtual_clock.h"

namespace orvane {
namespace {

using namespace test;

// The one-second pauses the worker made (the clock also times the connections).
int SecondPauses(const VirtualClock& clock) {
    const auto& pauses = clock.Pauses();
    return static_cast<int>(std::count(pauses.begin(), pauses.end(), std::chrono::seconds(1)));
}

DeviceInfo Listed(std::uint32_t id, const char* ip, std::uint32_t status = 0,
                  std::int32_t type = 1) {
    DeviceInfo d = Device(id, type);
    d.ipAddress = inet_addr(ip);
    d.status = status;
    d.port = 1470;
    d.dhcp = 1;
    d.serverMode = 1;
    d.serverPort = 7005;
    return d;
}

std::vector<std::string> Texts(const DeviceTreeRoot& root) {
    std::vector<std::string> texts;
    for (const auto& item : root.terminals) {
        std::string text = item.text;
        for (const auto& slave : item.slaves)
            text += " >" + slave.text;
        texts.push_back(text);
    }
    return texts;
}

TEST(ApplyTree, OffersEveryReadMainDeviceButTheSourceInTwoSortedGroups) {
    CDeviceList list;
    list.AddDevice(Listed(5, "198.18.1.5"));
    list.AddDevice(Listed(123, "198.18.1.123", DEVICE_CANNOT_CONNECT));
    list.AddDevice(Listed(12, "198.18.1.12"));
    list.AddDevice(Listed(7, "198.18.1.7", DEVICE_CANNOT_READ_CONFIG));
    list.AddDevice(Listed(40, "198.18.1.40")); // the source
    list.AddDevice(Listed(3, "198.18.1.3", DEVICE_CANNOT_SEARCH));
    DeviceSlot& withSlaves = *list.AddDevice(Listed(120, "198.18.1.120"));
    withSlaves.slaveCount = 3;
    withSlaves.slaves[0] = Device(1201, 8);
    withSlaves.slaves[1] = Device(40, 8); // the source again, as a slave: not offered
    withSlaves.slaves[2] = Device(1203, 9);

    const DeviceTree tree = BuildApplyTree(list, 40);
    // Sorted by text: "12(" before "120(" before "5(".
    EXPECT_EQ(Texts(tree.connectable),
              (std::vector<std::string>{"12(198.18.1.12)", "120(198.18.1.120) >1201 >1203",
                                        "5(198.18.1.5)"}));
    EXPECT_EQ(Texts(tree.unconnectable),
              (std::vector<std::string>{"123(198.18.1.123)", "3(198.18.1.3)"}));
    EXPECT_EQ(tree.Selection().CountChecked(), 0);
}

TEST(ApplyOptions, ASourceOffersOnlyWhatWasReadFromIt) {
    const struct {
        const char* what;
        std::int32_t dhcp, serverMode, serverPort, rs485Mode;
        ApplyOptions offered;
    } rows[] = {
        {"everything read", 1, 1, 7005, 2, {true, true, true}},
        {"DHCP off cannot be copied as DHCP on", 0, 1, 7005, 2, {false, true, true}},
        {"server mode off needs no server port", 1, 0, -1, 2, {true, true, true}},
        {"server mode on with a port never read", 1, 1, -1, 2, {true, false, true}},
        {"server mode never read", 1, -1, 7005, 2, {true, false, true}},
        {"no RS485 mode read", 1, 1, 7005, -1, {true, true, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DeviceInfo source = Device(1);
        source.dhcp = row.dhcp;
        source.serverMode = row.serverMode;
        source.serverPort = row.serverPort;
        source.rs485Mode = row.rs485Mode;
        EXPECT_EQ(OfferedOptions(source), row.offered);
    }
}

TEST(ApplyTexts, CaptionAndResults) {
    EXPECT_EQ(ApplyCaption(537985539), "Apply Settings of Device 537985539 to Others");
    EXPECT_EQ(ApplyResultText({2684354560u, ApplyTransport::Tcp, 0}),
              "Applied successfully to device 2684354560");
    EXPECT_EQ(ApplyResultText({12, ApplyTransport::Udp, -107}), "Cannot apply to device 12: -107");
}

class ApplyWorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallTestLinkSettings(); }

    ApplyEndpoint Endpoint() {
        ApplyEndpoint e;
        e.localAddress = "127.0.0.1";
        e.udpLocalPort = 0;
        e.clock = &clock;
        return e;
    }

    static SelectedTerminal Item(std::uint32_t id, bool checked) { return {id, checked, {}}; }

    VirtualClock clock;
};

TEST_F(ApplyWorkerTest, AppliesTheCheckedDevicesConnectableFirstAndShowsEach) {
    // Device 2 takes the settings over TCP; 9 has no blocks; 6 and 8 have left the list.
    FakeTerminal fake(
        {ReadBytes(kRequestSize),
         SendBytes(Reply(kCmdReadBlock, 0, 0, SystemBlockBytes(kBlock80, BlockSettings{}))),
         ReadBytes(kRequestSize), SendBytes(Short(kCmdWriteBlock, 0, 0)),
         ReadBytes(RequestSize(12288)), SendBytes(Short(kCmdWriteBlock, 0, 0))});
    CDeviceList list;
    DeviceInfo two = Listed(2, "127.0.0.1");
    two.port = fake.Port();
    two.dhcp = 0;
    list.AddDevice(two);
    list.AddDevice(Listed(9, "127.0.0.9", 0, 9));
    list.AddDevice(Listed(5, "127.0.0.5"));

    DeviceSelection targets;
    targets.connectable = {Item(2, true), Item(5, false), Item(9, true)};
    targets.unconnectable = {Item(6, true), Item(7, false), Item(8, true)};
    RecordingHost host;
    const auto outcomes =
        ApplyWorker(host, list, Listed(1, "127.0.0.1"), {true, false, false}, targets, Endpoint());

    EXPECT_EQ(host.Transcript(), (std::vector<std::string>{
                                     "marquee on",
                                     "line1: Applying the configuration to device 2",
                                     "line2: Applied successfully to device 2",
                                     "line1: Applying the configuration to device 9",
                                     "line2: Cannot apply to device 9: -208",
                                     "line1: Applying the configuration to device 6",
                                     "line2: Cannot apply to device 6: -206",
                                     "line1: Applying the configuration to device 8",
                                     "line2: Cannot apply to device 8: -206",
                                     "marquee off",
                                     "finish",
                                 }));
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].deviceId, 2u);
    EXPECT_EQ(outcomes[0].result, 0);
    EXPECT_EQ(list.FindDevice(2)->dhcp, 1);
    EXPECT_EQ(list.FindDevice(5)->dhcp, 1); // not checked, not touched
    EXPECT_EQ(DecodeRequestMessages(fake.Received()).size(), 3u);
    // One second after each device of "Unconnectable".
    EXPECT_EQ(SecondPauses(clock), 2);
}

TEST_F(ApplyWorkerTest, SlavesAreNeverAppliedAndOptionsTheSourceCannotGiveAreDropped) {
    CDeviceList list;
    list.AddDevice(Listed(9, "127.0.0.9", 0, 1));
    DeviceSelection targets;
    targets.connectable = {Item(9, true)};
    targets.connectable[0].slaves = {{91, true}};
    DeviceInfo source = Listed(1, "127.0.0.1");
    source.rs485Mode = -1; // no RS485 mode to copy
    RecordingHost host;
    const auto outcomes =
        ApplyWorker(host, list, source, {false, false, true}, targets, Endpoint());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].deviceId, 9u);
    EXPECT_EQ(outcomes[0].result, kErrNothingApplied); // nothing left to write
}

TEST_F(ApplyWorkerTest, StopRequestEndsTheRunBetweenDevices) {
    CDeviceList list;
    DeviceSelection targets;
    targets.connectable = {Item(2, true), Item(3, true)};
    targets.unconnectable = {Item(4, true)};
    RecordingHost host;
    host.onRecord = [](RecordingHost& h, const std::string& line) {
        if (line.rfind("line2:", 0) == 0)
            h.RequestStop();
    };
    const auto outcomes =
        ApplyWorker(host, list, Listed(1, "127.0.0.1"), {true, true, false}, targets, Endpoint());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(host.Transcript().back(), "finish");
    EXPECT_EQ(SecondPauses(clock), 0);
}

} // namespace
} // namespace orvane

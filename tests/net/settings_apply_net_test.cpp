// Apply and Refresh of the settings form against a simulated terminal: the port the socket is
// bound to and the device ID the requests carry (seen on the wire by tshark), and the bytes of
// the terminal's record that a write changes (read from the simulator's state).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "bed_test.h"
#include "core/fd.h"
#include "support/recording_host.h"
#include "discovery/settings_apply.h"
#include "support/device_fixtures.h"
#include "support/recording_views.h"

namespace orvane {
namespace {

using Strings = std::vector<std::string>;

constexpr std::uint32_t kMain = 404001;
constexpr std::uint32_t kSlave = 404101;  // an RS485 slave of kMain; no terminal answers to it
constexpr std::uint32_t kSilent = 404999; // listed, but no terminal plays it
constexpr const char* kPc = "198.18.0.1";

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 404001, "deviceType": 1, "ip": "198.18.4.1", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "port": 1490, "serverMode": true, "serverIp": "198.18.0.1",
     "serverPort": 7005}]})";

class SettingsApplyNet : public test::BedTest {
protected:
    SettingsApplyNet() : BedTest(kSite) {}

    void SetUp() override {
        BedTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test::Fill(list, {{kMain, {{kSlave}}}, {kSilent}});
        list.FindDevice(kMain)->ipAddress = inet_addr("198.18.4.1");
        list.FindDevice(kSilent)->ipAddress = inet_addr("198.18.4.99");
    }

    std::vector<std::uint8_t> StoredRecord() const { return BedTest::StoredRecord(kMain); }

    CDeviceList list;
    RecordingHost host;
    test::RecordingViews views{host, list};
};

TEST_F(SettingsApplyNet, RefreshReadsTheDeviceOrMarksItUnread) {
    list.FindDevice(kMain)->status = DEVICE_CANNOT_CONNECT;
    list.FindDevice(kSilent)->port = 1471;
    EXPECT_EQ(RefreshNetworkSettings(list, kMain, kPc, views), RefreshResult::Read);
    EXPECT_EQ(RefreshNetworkSettings(list, kSilent, kPc, views), RefreshResult::NoReply);
    EXPECT_EQ(host.Transcript(), (Strings{
                                     "UpdateDeviceRow 404001",
                                     "ShowDevice 404001",
                                     "RebuildDeviceTree",
                                     "UpdateDeviceRow 404999 Cannot Read Config",
                                     "ShowDevice 404999",
                                     "RebuildDeviceTree",
                                 }));
    const DeviceInfo& main = *list.FindDevice(kMain);
    EXPECT_EQ(main.status, 0u); // cleared before the read
    EXPECT_EQ(main.port, 1490);
    EXPECT_EQ(main.gateway, inet_addr("198.18.0.254"));
    EXPECT_EQ(main.serverPort, 7005);
    const DeviceInfo& silent = *list.FindDevice(kSilent);
    EXPECT_EQ(silent.status, DEVICE_CANNOT_READ_CONFIG);
    EXPECT_EQ(silent.port, 1471); // settings as they were

    // Port 51210 held on every address by a socket that does not share it.
    const Fd blocker(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kTerminalUdpPort);
    ASSERT_EQ(::bind(blocker.Get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    EXPECT_EQ(RefreshNetworkSettings(list, kMain, kPc, views), RefreshResult::SocketFailed);
}

TEST_F(SettingsApplyNet, ApplyBindsTheCommandPortAndWritesOnlyTheRecordsFields) {
    ASSERT_EQ(RefreshNetworkSettings(list, kMain, kPc, views), RefreshResult::Read);
    const std::vector<std::uint8_t> before = StoredRecord();
    ASSERT_EQ(before.size(), 108u);

    // The requests of both applies leave from the main device's command port.
    const auto capture = CapturePc("udp src port 1490 and udp dst port 51210");
    ASSERT_TRUE(capture->Started());

    // A slave is reached through its main device; the requests carry its own ID, which no
    // terminal answers to here. The edit stays stored.
    SettingsEdit slaveEdit = EditOf(*list.FindDevice(kSlave));
    slaveEdit.port = 1500;
    slaveEdit.serverIp = inet_addr("198.18.0.5");
    const ApplyResult slaveResult = ApplyNetworkSettings(list, kSlave, slaveEdit, kPc, views);
    EXPECT_EQ(slaveResult, ApplyResult::WriteFailed);
    EXPECT_EQ(ResultMessage(slaveResult), "Cannot write the configruation!");
    EXPECT_EQ(list.FindDevice(kSlave)->port, 1500);
    EXPECT_EQ(list.FindDevice(kSlave)->serverIp, inet_addr("198.18.0.5"));

    // DHCP on with other addresses in the (disabled) controls, a new command port, and the
    // RS485 mode and time sync, which only the list keeps.
    SettingsEdit edit = EditOf(*list.FindDevice(kMain));
    edit.dhcp = 1;
    edit.port = 1600;
    edit.ipAddress = inet_addr("198.18.4.50");
    edit.gateway = inet_addr("198.18.4.254");
    edit.timeSync = 1;
    edit.rs485Enabled = true;
    edit.rs485Mode = 4;
    host.Record("--");
    EXPECT_EQ(ApplyNetworkSettings(list, kMain, edit, kPc, views), ApplyResult::Written);
    const Strings transcript = host.Transcript();
    EXPECT_EQ(Strings(transcript.end() - 3, transcript.end()),
              (Strings{"--", "UpdateDeviceRow 404001", "ShowDevice 404001"}));

    const auto sent = capture->Stop();
    ASSERT_EQ(sent.size(), 3u);
    const struct {
        std::uint32_t deviceId;
        std::uint16_t command;
    } expected[] = {{kSlave, 0x1001}, {kMain, 0x1001}, {kMain, 0x1002}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("datagram " + std::to_string(i));
        EXPECT_EQ(sent[i].destination, "255.255.255.255");
        ASSERT_EQ(sent[i].payload.size(), 1024u);
        EXPECT_EQ(test::Get32(sent[i].payload, 8), expected[i].deviceId);
        EXPECT_EQ(test::Get16(sent[i].payload, 26), expected[i].command);
    }

    // Only the DHCP flag (byte 1) and the command port (68..69) changed.
    std::vector<std::uint8_t> want = before;
    want[1] = 1;
    want[68] = 1600 & 0xFF;
    want[69] = 1600 >> 8;
    EXPECT_EQ(StoredRecord(), want);
    const DeviceInfo& main = *list.FindDevice(kMain);
    EXPECT_EQ(main.ipAddress, inet_addr("198.18.4.1"));
    EXPECT_EQ(main.gateway, inet_addr("198.18.0.254"));
    EXPECT_EQ(main.rs485Mode, 4);
    EXPECT_EQ(main.timeSync, 1);
}

} // namespace
} // namespace orvane

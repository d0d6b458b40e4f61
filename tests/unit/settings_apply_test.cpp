// Apply and Refresh of the settings form where no terminal answers: what is looked up, what is
// stored before the device is reached, and the messages. Loopback only; nothing is sent.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/fd.h"
#include "support/recording_host.h"
#include "discovery/settings_apply.h"
#include "support/device_fixtures.h"
#include "support/recording_views.h"

namespace orvane {
namespace {

// A UDP port held on every address by a socket that does not share it: nobody else can bind
// it, on any address.
class HeldPort {
public:
    HeldPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        socklen_t size = sizeof any;
        if (::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&any), size) == 0 &&
            ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&any), &size) == 0)
            port_ = ntohs(any.sin_port);
    }
    std::uint16_t Port() const { return port_; }

private:
    Fd fd_;
    std::uint16_t port_ = 0;
};

// A read main device with one RS485 slave, and a slave whose main device is not listed.
void FillList(CDeviceList& list, std::uint16_t mainPort = 1470) {
    test::Fill(list, {{10, {{11}}}, {20, {{21}}}});
    DeviceInfo& main = *list.FindDevice(10);
    main.ipAddress = inet_addr("127.0.0.1");
    main.port = mainPort;
    main.subnetMask = inet_addr("255.0.0.0");
    main.gateway = inet_addr("127.0.0.254");
    main.serverIp = inet_addr("127.0.0.9");
    main.serverMode = 1;
    main.serverPort = 7005;
    main.rs485Mode = 1;
    list.FindDevice(21)->parentId = 99; // its main device is gone
}

// Should anything be sent after all, it goes to a loopback port nobody reads.
UdpTargets Loopback(std::uint16_t port) {
    UdpTargets targets;
    targets.broadcast = {inet_addr("127.0.0.1"), port};
    targets.redirect = inet_addr("127.0.0.1");
    return targets;
}

SettingsEdit Edit() {
    SettingsEdit edit;
    edit.dhcp = 0;
    edit.port = 1600;
    edit.ipAddress = inet_addr("127.0.0.2");
    edit.subnetMask = inet_addr("255.255.0.0");
    edit.gateway = inet_addr("127.0.1.254");
    edit.serverMode = 0;
    edit.serverPort = 7100;
    edit.serverIp = 0; // an empty Server IP control
    edit.timeSync = 1;
    edit.rs485Enabled = true;
    edit.rs485Mode = 4;
    return edit;
}

TEST(SettingsApply, NothingIsStoredForADeviceThatIsNotReachable) {
    const struct {
        std::uint32_t id;
        const char* why;
    } rows[] = {
        {30, "not listed"},
        {21, "a slave whose main device is not listed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        CDeviceList list, before;
        FillList(list);
        FillList(before);
        RecordingHost host;
        test::RecordingViews views(host, list);
        EXPECT_EQ(ApplyNetworkSettings(list, row.id, Edit(), "127.0.0.1", views, Loopback(9)),
                  ApplyResult::NoDevice);
        EXPECT_TRUE(host.Transcript().empty());
        for (const std::uint32_t id : {10u, 11u, 20u, 21u}) {
            EXPECT_EQ(list.FindDevice(id)->port, before.FindDevice(id)->port);
            EXPECT_EQ(list.FindDevice(id)->dhcp, before.FindDevice(id)->dhcp);
            EXPECT_EQ(list.FindDevice(id)->rs485Mode, before.FindDevice(id)->rs485Mode);
        }
    }
}

TEST(SettingsApply, EditIsStoredEvenWhenTheSocketCannotBeOpened) {
    // Apply binds its socket to the main device's command port, which is held.
    const HeldPort held;
    ASSERT_NE(held.Port(), 0);

    const struct {
        std::uint32_t id;
        const char* why;
    } rows[] = {
        {10, "the main device"},
        {11, "its slave: the socket is bound to the main device's port"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        CDeviceList list;
        FillList(list, held.Port());
        RecordingHost host;
        test::RecordingViews views(host, list);
        const ApplyResult result =
            ApplyNetworkSettings(list, row.id, Edit(), "127.0.0.1", views, Loopback(held.Port()));
        EXPECT_EQ(result, ApplyResult::SocketFailed);
        EXPECT_EQ(ResultMessage(result), "Cannot connect to the device");
        EXPECT_TRUE(host.Transcript().empty()); // row and form still show the old values

        const DeviceInfo& d = *list.FindDevice(row.id);
        EXPECT_EQ(d.port, 1600);
        EXPECT_EQ(d.ipAddress, inet_addr("127.0.0.2"));
        EXPECT_EQ(d.subnetMask, inet_addr("255.255.0.0"));
        EXPECT_EQ(d.gateway, inet_addr("127.0.1.254"));
        EXPECT_EQ(d.serverMode, 0);
        EXPECT_EQ(d.serverIp, 0u); // stored whatever the server mode says
        EXPECT_EQ(d.serverPort, 7100);
        EXPECT_EQ(d.timeSync, 1);
        EXPECT_EQ(d.rs485Mode, 4);
    }
}

TEST(SettingsApply, DhcpKeepsTheAddressesAndADisabledModeListKeepsTheMode) {
    const HeldPort held;
    ASSERT_NE(held.Port(), 0);
    CDeviceList list;
    FillList(list, held.Port());
    SettingsEdit edit = Edit();
    edit.dhcp = 1;
    edit.rs485Enabled = false;
    RecordingHost host;
    test::RecordingViews views(host, list);
    EXPECT_EQ(ApplyNetworkSettings(list, 10, edit, "127.0.0.1", views, Loopback(held.Port())),
              ApplyResult::SocketFailed);
    const DeviceInfo& d = *list.FindDevice(10);
    EXPECT_EQ(d.dhcp, 1);
    EXPECT_EQ(d.port, 1600);
    EXPECT_EQ(d.ipAddress, inet_addr("127.0.0.1"));
    EXPECT_EQ(d.subnetMask, inet_addr("255.0.0.0"));
    EXPECT_EQ(d.gateway, inet_addr("127.0.0.254"));
    EXPECT_EQ(d.rs485Mode, 1);
}

TEST(SettingsApply, RefreshOfADeviceThatIsNotListed) {
    CDeviceList list;
    FillList(list);
    RecordingHost host;
    test::RecordingViews views(host, list);
    const RefreshResult missing = RefreshNetworkSettings(list, 30, "127.0.0.1", views, Loopback(9));
    EXPECT_EQ(missing, RefreshResult::NoDevice);
    EXPECT_EQ(ResultMessage(missing), "Cannot get the device info");
    EXPECT_TRUE(host.Transcript().empty());
}

} // namespace
} // namespace orvane

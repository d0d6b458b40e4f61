// The check of network settings before they are written: each refusal and each warning alone
// on an otherwise clean edit, the edges that pass (/31, /32, ports 1 and 65535, no gateway),
// the fields that DHCP and the server mode leave unused, and what applying to others checks.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>

#include "discovery/settings_check.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

std::uint32_t Ip(const char* text) {
    return inet_addr(text);
}

constexpr std::uint32_t kShown = 100;
// The expected warnings spell this id out as "Device 200", so a new value here means changing
// those strings too.
constexpr std::uint32_t kOther = 200;

// The device being edited at 198.18.3.10/24, gateway 198.18.3.1, DHCP and server off; another
// listed device at 198.18.3.20; the PC at 198.18.0.1 (and loopback).
class SettingsCheckTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may change the list without
    // affecting the next one. The two devices and the PC have different addresses and the gateway
    // lies inside the /24, so the unedited settings give no message and whatever a row reports
    // comes from its own change.
    SettingsCheckTest() {
        test::Fill(list, {{kShown}, {kOther}});
        DeviceInfo& shown = *list.FindDevice(kShown);
        shown.ipAddress = Ip("198.18.3.10");
        shown.subnetMask = Ip("255.255.255.0");
        shown.gateway = Ip("198.18.3.1");
        shown.port = 1470;
        shown.serverPort = 7005;
        list.FindDevice(kOther)->ipAddress = Ip("198.18.3.20");
        // The loopback adapter is there so that PcAddresses has something to leave out.
        Adapter lo;
        lo.ipv4 = {Ip("127.0.0.1")};
        Adapter eth;
        eth.ipv4 = {Ip("198.18.0.1")};
        pc = PcAddresses({lo, eth});
    }

    // Starts from the listed device's present values, applies the change and checks the result
    // against that same device. The edit is taken anew on each call, so what a test writes to the
    // listed device beforehand is both the starting point and the old state, and only the callback
    // makes a difference between them.
    SettingsCheck Check(const std::function<void(SettingsEdit&)>& change) {
        SettingsEdit edit = EditOf(*list.FindDevice(kShown));
        change(edit);
        return CheckSettings(edit, *list.FindDevice(kShown), list, pc);
    }

    CDeviceList list;
    std::vector<std::uint32_t> pc;
};

TEST_F(SettingsCheckTest, PcAddressesLeaveLoopbackOut) {
    EXPECT_EQ(pc, std::vector<std::uint32_t>{Ip("198.18.0.1")});
}

// Both lists are compared whole and in order, so a row also fails on an extra message or on two
// messages swapped.
struct Row {
    const char* name;
    std::function<void(SettingsEdit&)> change;
    std::vector<std::string> refusals;
    std::vector<std::string> warnings;
};

void Address(SettingsEdit& e, const char* ip, const char* mask, const char* gateway) {
    e.ipAddress = Ip(ip);
    e.subnetMask = Ip(mask);
    e.gateway = Ip(gateway);
}

TEST_F(SettingsCheckTest, RefusesAndWarnsFieldByField) {
    const Row rows[] = {
        // What passes.
        {"unchanged", [](SettingsEdit&) {}, {}, {}},
        {"port 1", [](SettingsEdit& e) { e.port = 1; }, {}, {}},
        {"port 65535", [](SettingsEdit& e) { e.port = 65535; }, {}, {}},
        {"new free address", [](SettingsEdit& e) { e.ipAddress = Ip("198.18.3.11"); }, {}, {}},
        {"no gateway", [](SettingsEdit& e) { e.gateway = 0; }, {}, {}},
        {"/31 lower",
         [](SettingsEdit& e) { Address(e, "198.18.3.10", "255.255.255.254", "0.0.0.0"); },
         {},
         {}},
        {"/31 upper",
         [](SettingsEdit& e) { Address(e, "198.18.3.11", "255.255.255.254", "198.18.3.10"); },
         {},
         {}},
        {"/32",
         [](SettingsEdit& e) { Address(e, "198.18.3.10", "255.255.255.255", "0.0.0.0"); },
         {},
         {}},
        {"/30 host",
         [](SettingsEdit& e) { Address(e, "198.18.3.9", "255.255.255.252", "198.18.3.10"); },
         {},
         {}},
        {"/8",
         [](SettingsEdit& e) { Address(e, "10.0.0.1", "255.0.0.0", "10.255.255.254"); },
         {},
         {}},
        // Refusals.
        {"port 0", [](SettingsEdit& e) { e.port = 0; }, {"port 0 is outside 1..65535"}, {}},
        {"port 65536",
         [](SettingsEdit& e) { e.port = 65536; },
         {"port 65536 is outside 1..65535"},
         {}},
        {"port -1", [](SettingsEdit& e) { e.port = -1; }, {"port -1 is outside 1..65535"}, {}},
        {"holey mask",
         [](SettingsEdit& e) { e.subnetMask = Ip("255.0.255.0"); },
         {"subnet mask 255.0.255.0 is not contiguous"},
         {}},
        {"mask with a stray bit",
         [](SettingsEdit& e) { e.subnetMask = Ip("255.255.255.1"); },
         {"subnet mask 255.255.255.1 is not contiguous"},
         {}},
        {"unspecified",
         [](SettingsEdit& e) { e.ipAddress = 0; },
         {"IP address 0.0.0.0 is unspecified"},
         {}},
        {"limited broadcast",
         [](SettingsEdit& e) { e.ipAddress = Ip("255.255.255.255"); },
         {"IP address 255.255.255.255 is the broadcast address"},
         {}},
        {"multicast low",
         [](SettingsEdit& e) { e.ipAddress = Ip("224.0.0.1"); },
         {"IP address 224.0.0.1 is a multicast address"},
         {}},
        {"multicast high",
         [](SettingsEdit& e) { e.ipAddress = Ip("239.255.255.250"); },
         {"IP address 239.255.255.250 is a multicast address"},
         {}},
        {"loopback",
         [](SettingsEdit& e) { e.ipAddress = Ip("127.0.0.1"); },
         {"IP address 127.0.0.1 is a loopback address"},
         {}},
        {"network address",
         [](SettingsEdit& e) { e.ipAddress = Ip("198.18.3.0"); },
         {"IP address 198.18.3.0 is the network address of its subnet 198.18.3.0/24"},
         {}},
        {"subnet broadcast",
         [](SettingsEdit& e) { e.ipAddress = Ip("198.18.3.255"); },
         {"IP address 198.18.3.255 is the broadcast address of its subnet 198.18.3.0/24"},
         {}},
        {"/30 network",
         [](SettingsEdit& e) { Address(e, "198.18.3.8", "255.255.255.252", "0.0.0.0"); },
         {"IP address 198.18.3.8 is the network address of its subnet 198.18.3.8/30"},
         {}},
        {"/30 broadcast",
         [](SettingsEdit& e) { Address(e, "198.18.3.11", "255.255.255.252", "0.0.0.0"); },
         {"IP address 198.18.3.11 is the broadcast address of its subnet 198.18.3.8/30"},
         {}},
        {"two at once",
         [](SettingsEdit& e) {
             // One refusal does not hide the next, and the port comes before the mask.
             e.port = 0;
             e.subnetMask = Ip("255.0.255.0");
         },
         {"port 0 is outside 1..65535", "subnet mask 255.0.255.0 is not contiguous"},
         {}},
        // Warnings.
        {"the PC's address",
         [](SettingsEdit& e) { Address(e, "198.18.0.1", "255.255.0.0", "0.0.0.0"); },
         {},
         {"IP address 198.18.0.1 is this PC's own address"}},
        {"another device's address",
         [](SettingsEdit& e) { e.ipAddress = Ip("198.18.3.20"); },
         {},
         {"IP address 198.18.3.20 is already used by Device 200"}},
        {"gateway outside",
         [](SettingsEdit& e) { e.gateway = Ip("198.18.4.1"); },
         {},
         {"gateway 198.18.4.1 is outside the subnet 198.18.3.0/24"}},
        {"mask shuts the gateway out",
         [](SettingsEdit& e) { e.subnetMask = Ip("255.255.255.248"); },
         {},
         {"gateway 198.18.3.1 is outside the subnet 198.18.3.8/29"}},
        {"/32 with a gateway",
         [](SettingsEdit& e) { e.subnetMask = Ip("255.255.255.255"); },
         {},
         {"gateway 198.18.3.1 is outside the subnet 198.18.3.10/32"}},
        // DHCP on: the address fields are not used, the port still is.
        {"DHCP on ignores the addresses",
         [](SettingsEdit& e) {
             // With DHCP off, this address and this mask would each be refused on their own.
             e.dhcp = 1;
             Address(e, "0.0.0.0", "255.0.255.0", "1.2.3.4");
         },
         {},
         {}},
        {"DHCP on checks the port",
         [](SettingsEdit& e) {
             e.dhcp = 1;
             e.port = 0;
         },
         {"port 0 is outside 1..65535"},
         {}},
        // The server settings count only with the server mode on.
        {"server off ignores its fields",
         [](SettingsEdit& e) {
             e.serverPort = 0;
             e.serverIp = 0;
         },
         {},
         {}},
        {"server on",
         [](SettingsEdit& e) {
             // Port 1 is the lowest accepted here, as it is for the device's own port.
             e.serverMode = 1;
             e.serverPort = 1;
             e.serverIp = Ip("198.18.0.77");
         },
         {},
         {}},
        {"server on, nothing set",
         [](SettingsEdit& e) {
             // Both fields are reported, the port before the address.
             e.serverMode = 1;
             e.serverPort = 0;
             e.serverIp = 0;
         },
         {"server port 0 is outside 1..65535", "server address 0.0.0.0 is unspecified"},
         {}},
        {"a refused address still has its server checked",
         [](SettingsEdit& e) {
             e.ipAddress = 0;
             e.serverMode = 1;
             e.serverPort = 0;
             e.serverIp = Ip("198.18.0.77");
         },
         {"IP address 0.0.0.0 is unspecified", "server port 0 is outside 1..65535"},
         {}},
        {"server on, multicast",
         [](SettingsEdit& e) {
             // The server port stays at the fixture's 7005, so the address alone is refused.
             e.serverMode = 1;
             e.serverIp = Ip("230.1.2.3");
         },
         {"server address 230.1.2.3 is a multicast address"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SettingsCheck check = Check(row.change);
        EXPECT_EQ(check.refusals, row.refusals);
        EXPECT_EQ(check.warnings, row.warnings);
        // A warning alone is enough to make a check not clean, even though nothing is refused.
        EXPECT_EQ(check.Clean(), row.refusals.empty() && row.warnings.empty());
    }
}

TEST_F(SettingsCheckTest, WarnsOnlyAboutWhatChanges) {
    // The device already shares its address with another and has a gateway outside its
    // subnet: changing only its port sends those back as they are, without a warning.
    DeviceInfo& shown = *list.FindDevice(kShown);
    // These are written to the listed device before Check copies it, so the duplicate address and
    // the outside gateway are in both the old and the new settings.
    shown.ipAddress = Ip("198.18.3.20");
    shown.gateway = Ip("198.18.9.9");
    EXPECT_TRUE(Check([](SettingsEdit& e) { e.port = 1500; }).Clean());

    // Turning DHCP off is a change of address: the address it keeps is checked.
    shown.dhcp = 1;
    // Only the flag differs between old and new here, yet the address and the gateway are both
    // reported, in that order.
    const SettingsCheck off = Check([](SettingsEdit& e) { e.dhcp = 0; });
    EXPECT_EQ(off.warnings,
              (std::vector<std::string>{"IP address 198.18.3.20 is already used by Device 200",
                                        "gateway 198.18.9.9 is outside the subnet 198.18.3.0/24"}));
}

TEST_F(SettingsCheckTest, ASlaveMayShareItsMainDevicesAddress) {
    test::Fill(list, {{kOther, {{kShown}}}});
    list.FindDevice(kOther)->ipAddress = Ip("198.18.3.20");
    DeviceInfo& slave = *list.FindDevice(kShown);
    slave.port = 1470;
    slave.ipAddress = Ip("198.18.3.10");
    slave.subnetMask = Ip("255.255.255.0");
    EXPECT_TRUE(Check([](SettingsEdit& e) { e.ipAddress = Ip("198.18.3.20"); }).Clean());
}

// Needs no fixture: the check gets just the source device and the choice of setting groups, with
// no device list and no PC addresses.
TEST(AppliedSettingsCheck, ChecksTheServerSettingsTheTargetsReceive) {
    DeviceInfo source = test::Device(1);
    source.serverMode = 1;
    source.serverPort = 0;
    source.serverIp = inet_addr("127.0.0.1");
    const std::vector<std::string> refused = {"server port 0 is outside 1..65535",
                                              "server address 127.0.0.1 is a loopback address"};
    // Choosing further groups next to the server mode leaves the refusals as they are, so both
    // calls expect the same list.
    EXPECT_EQ(CheckAppliedSettings(source, {.serverMode = true}).refusals, refused);
    EXPECT_EQ(
        CheckAppliedSettings(source, {.dhcp = true, .serverMode = true, .rs485 = true}).refusals,
        refused);
    // Not chosen, or the server mode off (the targets get only the flag): nothing to refuse.
    EXPECT_TRUE(CheckAppliedSettings(source, {.dhcp = true, .rs485 = true}).Clean());
    // The bad port and address are still in place, so the clean result comes from the mode alone.
    source.serverMode = 0;
    EXPECT_TRUE(CheckAppliedSettings(source, {.serverMode = true}).Clean());
    // With the mode back on, it is the valid port and address that make the result clean.
    source.serverMode = 1;
    source.serverPort = 7005;
    source.serverIp = inet_addr("198.18.0.77");
    EXPECT_TRUE(CheckAppliedSettings(source, {.serverMode = true}).Clean());
}

} // namespace
} // namespace orvane

// The warnings about a site: each problem alone on an otherwise clean site, none on the clean
// site itself, and the cases that must not warn (slaves, link-local terminals, other adapters).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>

#include "discovery/site_diagnosis.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

std::uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// Takes pairs of address and mask, and fills two lists that belong together by index: the mask of
// ipv4[i] is ipv4Masks[i]. Both must grow in step.
Adapter MakeAdapter(const char* name, std::vector<std::pair<const char*, const char*>> addresses) {
    Adapter a;
    a.name = name;
    for (const auto& [address, mask] : addresses) {
        a.ipv4.push_back(Ip(address));
        a.ipv4Masks.push_back(Ip(mask));
    }
    return a;
}

// The PC: loopback, then one adapter at 198.18.0.1/16.
std::vector<Adapter> PcAdapters() {
    return {MakeAdapter("lo", {{"127.0.0.1", "255.0.0.0"}}),
            MakeAdapter("eth0", {{"198.18.0.1", "255.255.0.0"}})};
}

// Sets all four fields at once. Leaving out dhcp turns it off, also on a terminal that had it on,
// and some tests below depend on that.
void Settings(DeviceInfo& d, const char* ip, const char* mask, const char* gateway, int dhcp = 0) {
    d.ipAddress = Ip(ip);
    d.subnetMask = Ip(mask);
    d.gateway = Ip(gateway);
    d.dhcp = dhcp;
}

// Four terminals nothing is wrong with: fixed address, DHCP, no gateway, link-local; the
// first with two RS485 slaves that carry their parent's address.
void CleanSite(CDeviceList& list) {
    // Slots 0 to 3 get the IDs 101 to 104, and slot 0 the slaves 11 and 12. The tests change
    // terminals by slot and expect warnings by ID.
    test::Fill(list, {{101, {{11}, {12}}}, {102}, {103}, {104}});
    // What is written through slots has to arrive in the list itself, so this relies on Slots()
    // giving a view and not a copy.
    auto slots = list.Slots();
    Settings(slots[0].mainInfo, "198.18.1.10", "255.255.0.0", "198.18.0.254");
    for (int i = 0; i < 2; ++i)
        Settings(slots[0].slaves[i], "198.18.1.10", "255.255.0.0", "198.18.0.254");
    Settings(slots[1].mainInfo, "198.18.1.11", "255.255.0.0", "198.18.0.254", 1);
    Settings(slots[2].mainInfo, "198.18.1.12", "255.255.0.0", "0.0.0.0");
    // This address lies outside the /16 of eth0, yet a link-local terminal must not be reported
    // for it.
    Settings(slots[3].mainInfo, "169.254.10.1", "255.255.0.0", "0.0.0.0");
}

// Returns a reference into the list, so a test can change a single field in place; the slot must
// exist.
DeviceInfo& Main(CDeviceList& list, std::size_t slot) {
    return list.Slots()[slot].mainInfo;
}

struct ProblemCase {
    const char* name;
    // Applied to a fresh clean site; it must bring about this one problem and no second.
    std::function<void(CDeviceList&)> change;
    SiteWarningKind kind;
    // In the order the warning lists them, lowest first in these cases.
    std::vector<std::uint32_t> ids;
    // Compared whole, so any change of wording in the diagnosis must be made here too.
    const char* text;
    const char* advice; // a part of it
};

const ProblemCase kProblems[] = {
    {"two terminals on one address",
     [](CDeviceList& l) { Main(l, 1).ipAddress = Ip("198.18.1.10"); },
     SiteWarningKind::DuplicateAddress,
     {101, 102},
     "Devices 101 and 102 use the same IP address 198.18.1.10.",
     "an address of its own on its settings form"},
    {"three terminals on one address",
     [](CDeviceList& l) {
         // Both terminals move to the address slot 2 already has. Slot 1 is changed before slot 0,
         // yet the IDs are expected in ascending order.
         Main(l, 1).ipAddress = Ip("198.18.1.12");
         Main(l, 0).ipAddress = Ip("198.18.1.12");
     },
     SiteWarningKind::DuplicateAddress,
     {101, 102, 103},
     "Devices 101, 102 and 103 use the same IP address 198.18.1.12.",
     "settings form"},
    {"a terminal on the PC's address",
     [](CDeviceList& l) { Main(l, 2).ipAddress = Ip("198.18.0.1"); },
     SiteWarningKind::PcAddress,
     {103},
     "Device 103 uses 198.18.0.1, an address of this PC (eth0).",
     "another IP address on its settings form"},
    {"a terminal on another subnet",
     [](CDeviceList& l) { Settings(Main(l, 2), "198.19.5.5", "255.255.255.0", "198.19.5.254"); },
     SiteWarningKind::OutsideSubnets,
     {103},
     "Device 103 at 198.19.5.5 is outside every subnet of this PC (198.18.0.0/16 (eth0)): TCP "
     "commands to it will fail.",
     "IP address and subnet mask on its settings form to fit a subnet of this PC, or give this "
     "PC's adapter an address in 198.19.5.0/24."},
    {"a terminal whose mask leaves the PC out",
     [](CDeviceList& l) { Settings(Main(l, 0), "198.18.1.10", "255.255.255.0", "198.18.1.254"); },
     SiteWarningKind::OutsideSubnets,
     {101},
     "Device 101 at 198.18.1.10 has subnet mask 255.255.255.0, which leaves this PC's address "
     "198.18.0.1 (eth0) outside its subnet: TCP commands to it will fail.",
     "subnet mask on its settings form to 255.255.0.0."},
    {"a gateway outside the terminal's subnet",
     [](CDeviceList& l) { Main(l, 0).gateway = Ip("198.19.0.254"); },
     SiteWarningKind::GatewayOutside,
     {101},
     "Device 101 has gateway 198.19.0.254, outside its own subnet 198.18.0.0/16.",
     "inside 198.18.0.0/16 on its settings form"},
    {"a gateway from DHCP outside the subnet",
     [](CDeviceList& l) { Main(l, 1).gateway = Ip("10.0.0.1"); },
     SiteWarningKind::GatewayOutside,
     {102},
     "Device 102 has gateway 10.0.0.1, outside its own subnet 198.18.0.0/16.",
     "the DHCP server hands out"},
    {"DHCP on without an address",
     [](CDeviceList& l) { Settings(Main(l, 1), "0.0.0.0", "0.0.0.0", "0.0.0.0", 1); },
     SiteWarningKind::DhcpWithoutAddress,
     {102},
     "Device 102 has DHCP on but no address (0.0.0.0).",
     "a DHCP server answers"},
    {"a terminal heard on two adapters",
     [](CDeviceList& l) {
         Main(l, 2).foundThrough = Ip("198.18.0.1");
         Main(l, 2).alsoFoundThrough = Ip("198.18.0.2");
     },
     SiteWarningKind::SeveralAdapters,
     {103},
     "Device 103 answers on two adapters of this PC (eth0 198.18.0.1 and 198.18.0.2); it is "
     "listed once.",
     "go through eth0 198.18.0.1; connect this PC to the terminals' segment through one "
     "adapter only."},
};

TEST(SiteDiagnosisTest, CleanSiteGivesNoWarnings) {
    CDeviceList list;
    CleanSite(list);
    // The slaves 11 and 12 share the address of 101 here, so this also shows that they are not
    // taken for duplicates.
    EXPECT_TRUE(DiagnoseSite(list, PcAdapters()).empty());
    // No adapters at all: nothing to compare with, nothing said about subnets.
    EXPECT_TRUE(DiagnoseSite(list, {}).empty());
}

TEST(SiteDiagnosisTest, EachProblemAloneGivesItsOneWarning) {
    for (const ProblemCase& c : kProblems) {
        SCOPED_TRACE(c.name);
        CDeviceList list;
        CleanSite(list);
        c.change(list);
        const auto warnings = DiagnoseSite(list, PcAdapters());
        // Fatal, because warnings[0] is read next. The exact count also shows that the change set
        // off no other check.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].kind, c.kind);
        EXPECT_EQ(warnings[0].deviceIds, c.ids);
        EXPECT_EQ(warnings[0].text, c.text);
        // Only a part is looked for, so the rest of the advice can be reworded without touching
        // the table.
        EXPECT_NE(warnings[0].advice.find(c.advice), std::string::npos) << warnings[0].advice;
    }
}

// The same problems as in the table above, but with TextVoice::CommandLine. The calls that leave
// this argument out get advice that points to the settings form.
TEST(SiteDiagnosisTest, OnTheCommandLineTheAdviceNamesTheSetCommand) {
    const struct {
        void (*change)(CDeviceList&);
        // A part of the advice, with the device's ID filled into the command; it also labels the
        // row when it fails.
        const char* advice;
    } rows[] = {
        {[](CDeviceList& l) { Main(l, 2).ipAddress = Ip("198.18.0.1"); },
         "Give the terminal another IP address with 'orvane set 103 --ip ...', or change"},
        {[](CDeviceList& l) {
             // The gateway moves along with the address, so that only the subnet is wrong.
             Settings(Main(l, 2), "198.19.5.5", "255.255.255.0", "198.19.5.254");
         },
         "Change its address with 'orvane set 103 --ip ... --mask ...' to fit a subnet of this PC"},
        {[](CDeviceList& l) {
             Settings(Main(l, 0), "198.18.1.10", "255.255.255.0", "198.18.1.254");
         },
         "Change the terminal's subnet mask with 'orvane set 101 --mask 255.255.0.0'."},
        {[](CDeviceList& l) { Main(l, 0).gateway = Ip("198.19.0.254"); },
         "with 'orvane set 101 --gateway ...', or 0.0.0.0"},
        {[](CDeviceList& l) { Settings(Main(l, 1), "0.0.0.0", "0.0.0.0", "0.0.0.0", 1); },
         "with 'orvane set 102 --dhcp off --ip ... --mask ...'."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.advice);
        CDeviceList list;
        CleanSite(list);
        row.change(list);
        const auto warnings = DiagnoseSite(list, PcAdapters(), TextVoice::CommandLine);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].advice.find(row.advice), std::string::npos) << warnings[0].advice;
        // The two voices must not mix: a command-line user has no settings form to go to.
        EXPECT_EQ(warnings[0].advice.find("settings form"), std::string::npos);
    }
}

TEST(SiteDiagnosisTest, SlavesAndUnaddressedTerminalsAreNeverDuplicates) {
    CDeviceList list;
    CleanSite(list);
    // Two terminals not yet given an address (DHCP off): neither a duplicate nor outside.
    Settings(Main(list, 1), "0.0.0.0", "0.0.0.0", "0.0.0.0");
    Settings(Main(list, 2), "0.0.0.0", "0.0.0.0", "0.0.0.0");
    EXPECT_TRUE(DiagnoseSite(list, PcAdapters()).empty());
}

TEST(SiteDiagnosisTest, EveryAdapterAddressCountsButLoopbackDoesNot) {
    CDeviceList list;
    CleanSite(list);
    // Outside eth0's subnet, so this terminal would be reported if eth1 were not added below.
    Settings(Main(list, 2), "198.19.5.5", "255.255.255.0", "198.19.5.254");
    auto adapters = PcAdapters();
    adapters.push_back(
        MakeAdapter("eth1", {{"10.1.1.1", "255.255.255.0"}, {"198.19.5.1", "255.255.255.0"}}));
    EXPECT_TRUE(DiagnoseSite(list, adapters).empty());

    // A terminal in loopback's subnet is not reachable through it.
    Settings(Main(list, 2), "127.0.0.5", "255.0.0.0", "0.0.0.0");
    const auto warnings = DiagnoseSite(list, adapters);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, SiteWarningKind::OutsideSubnets);
    EXPECT_NE(warnings[0].text.find("198.18.0.0/16 (eth0), 10.1.1.0/24 (eth1), 198.19.5.0/24 "
                                    "(eth1)"),
              std::string::npos)
        << warnings[0].text;
}

TEST(SiteDiagnosisTest, SeveralProblemsComeDuplicatesFirstThenByDevice) {
    CDeviceList list;
    CleanSite(list);
    Settings(Main(list, 0), "198.19.5.5", "255.255.0.0", "198.18.0.254");
    Main(list, 3).ipAddress = Ip("198.19.5.5");
    Settings(Main(list, 1), "0.0.0.0", "0.0.0.0", "0.0.0.0", 1);
    // Holds the kind names as views after the list of warnings is gone, so the names must not live
    // inside the warnings.
    std::vector<std::pair<std::string_view, std::vector<std::uint32_t>>> seen;
    for (const auto& w : DiagnoseSite(list, PcAdapters()))
        seen.emplace_back(SiteWarningKindName(w.kind), w.deviceIds);
    // The duplicate comes first although it involves the last device. The others follow by device,
    // and for 101 the subnet comes before the gateway.
    const decltype(seen) expected = {{"duplicate-address", {101, 104}},
                                     {"outside-subnets", {101}},
                                     {"gateway-outside-subnet", {101}},
                                     {"dhcp-without-address", {102}},
                                     {"outside-subnets", {104}}};
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace orvane

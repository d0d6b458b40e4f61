// The provisioning plan: plan files read into entries or refused with their line and column,
// ranges handed out in the tree's order past taken addresses, and the whole plan checked.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <set>

#include "core/csv_field.h"
#include "core/ipv4_text.h"
#include "discovery/provision_plan.h"
#include "discovery/provision_probe.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

// Gives the address in network byte order, the form in which the device fields and plan values are
// compared here. It is meant for valid dotted text only.
std::uint32_t A(const char* text) {
    return inet_addr(text);
}

// A terminal whose settings were read: fixed address on a /24, port 1470, server off.
DeviceInfo ReadTerminal(std::uint32_t id, const char* ip) {
    // These current values are the other half of each plan check: a planned value that equals one
    // of them is no change, and a field the plan leaves out is judged by the value set here. The
    // gateway lies in the same /24 as the devices, so it causes no warning unless a plan moves it.
    DeviceInfo d = test::Device(id, 4);
    d.ipAddress = A(ip);
    d.subnetMask = A("255.255.255.0");
    d.gateway = A("198.18.1.254");
    d.port = 1470;
    d.dhcp = 0;
    d.serverMode = 0;
    d.serverPort = 7005;
    d.rs485Mode = 0;
    return d;
}

TEST(PlanCsv, ReadsEntriesWithEmptyCellsKept) {
    // The input mixes what real files contain: a byte order mark before the first name, upper and
    // lower case in the header, columns in an unusual order, both kinds of line end, an empty line
    // and a quoted cell.
    const ParsedPlan plan = ParsePlanCsv(
        "\xEF\xBB\xBFID,ip,Mask,port,dhcp,server,server_ip,server_port,rs485,gateway\r\n"
        "508001,198.18.1.10,,1471,off,ON,198.18.0.60,7300,PC Conn.,\r\n"
        "\r\n"
        "0x7C0A2,,255.255.0.0,,,,,,\"Host(Old)\",198.18.0.254\n"
        "508003,,,,,,,,,\n");
    ASSERT_TRUE(plan.refusals.empty()) << plan.refusals.front();
    ASSERT_EQ(plan.entries.size(), 3u);

    const PlanEntry& first = plan.entries[0];
    EXPECT_EQ(first.deviceId, 508001u);
    EXPECT_EQ(first.line, 2);
    // The mask and gateway cells of this row are empty, so those two values stay unset. An empty
    // cell means "keep what the device has", not zero.
    PlanValues expected;
    expected.ip = A("198.18.1.10");
    expected.port = 1471;
    expected.dhcp = 0;
    expected.server = 1;
    expected.serverIp = A("198.18.0.60");
    expected.serverPort = 7300;
    // The mode names stand for 0 to 5 in the order the refusal text lists them, which makes "PC
    // Conn." 3 and "Host(Old)" 1.
    expected.rs485 = 3;
    EXPECT_EQ(first.values, expected);
    EXPECT_EQ(first.idColumn, 1);
    // Columns are counted from 1 and follow the file's own header, so gateway is 10 here although
    // it is the fourth name in the standard order. Later messages use these numbers to point at
    // the cell.
    EXPECT_EQ(first.columns[static_cast<std::size_t>(PlanField::Gateway)], 10);

    const PlanEntry& second = plan.entries[1];
    EXPECT_EQ(second.deviceId, 0x7C0A2u);
    EXPECT_EQ(second.line, 4); // the empty line counts
    PlanValues secondValues;
    secondValues.mask = A("255.255.0.0");
    secondValues.gateway = A("198.18.0.254");
    secondValues.rs485 = 1;
    EXPECT_EQ(second.values, secondValues);

    EXPECT_EQ(plan.entries[2].values, PlanValues{}); // every value kept
}

// Every refusal names the line and the column (with its name once the header is known), and
// a plan with any refusal gives no entries at all.
TEST(PlanCsv, RefusesWithLineAndColumn) {
    // Bad cells are collected over the whole file and not just up to the first, as the row with
    // three bad addresses shows. IDs are compared as numbers, so 5 and 0x5 are the same device.
    // Hexadecimal is taken for IDs but not for ports, and 0x1FFFFFFFF is refused because it needs
    // more than 32 bits. Port 0 passes here; CheckPlan refuses it later.
    const struct {
        const char* text;
        std::vector<std::string> refusals;
    } rows[] = {
        {"id,ip,colour\n1,198.18.1.1,red\n",
         {"line 1, column 3: unknown column 'colour' (the columns are id, ip, mask, gateway, "
          "port, dhcp, server, server_ip, server_port, rs485)"}},
        {"ip,mask\n198.18.1.1,255.255.255.0\n", {"line 1: the plan has no column 'id'"}},
        {"id,ip,IP\n", {"line 1, column 3: the column 'IP' is named twice"}},
        {"", {"line 1: the plan is empty; its first line names the columns"}},
        {"id,ip\n", {"line 1: the plan names no device"}},
        {"id,ip\n1,198.18.1.1\n2\n", {"line 3: 1 cells where the header names 2"}},
        {"id,ip,mask\n1,198.18.1.300,255.255.255.0\n2,10.1,x\n",
         {"line 2, column 2 (ip): '198.18.1.300' is not an IPv4 address",
          "line 3, column 2 (ip): '10.1' is not an IPv4 address",
          "line 3, column 3 (mask): 'x' is not an IPv4 address"}},
        {"port,id\n70000,1\n0x10,2\n",
         {"line 2, column 1 (port): '70000' is not a port number from 0 to 65535",
          "line 3, column 1 (port): '0x10' is not a port number from 0 to 65535"}},
        {"id,dhcp,server\n1,yes,off\n2,on,1\n",
         {"line 2, column 2 (dhcp): 'yes' is neither on nor off",
          "line 3, column 3 (server): '1' is neither on nor off"}},
        {"id,rs485\n1,Master\n",
         {"line 2, column 2 (rs485): 'Master' is not an RS485 mode (Disabled, Host(Old), "
          "Slave(Old), PC Conn., Host, Slave, or 0 to 5)"}},
        {"id,ip\nten,198.18.1.1\n0x1FFFFFFFF,198.18.1.2\n",
         {"line 2, column 1 (id): 'ten' is not a device ID (decimal or 0x hexadecimal)",
          "line 3, column 1 (id): '0x1FFFFFFFF' is not a device ID (decimal or 0x "
          "hexadecimal)"}},
        {"id,ip\n5,198.18.1.1\n0x5,198.18.1.2\n",
         {"line 3, column 1 (id): device 5 is planned on line 2 already"}},
        {"id,ip\n1,\"198.18.1.1\n2,198.18.1.2\n",
         {"line 2, column 2: the quoted field is not closed"}},
        {"id,ip\n1,198.\"18\".1.1\n", {"line 2, column 2: a quote inside an unquoted field"}},
        {"id,ip\r\n1,\"198.18.1.1\"x\r\n", {"line 2, column 2: text follows the closing quote"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const ParsedPlan plan = ParsePlanCsv(row.text);
        // Compares the full list, so an extra message or a different order fails as well.
        EXPECT_EQ(plan.refusals, row.refusals);
        EXPECT_TRUE(plan.entries.empty());
    }
}

// A quoted field may hold commas, quotes and line ends; the record keeps the line it began on.
TEST(PlanCsv, ReaderTakesQuotedFieldsAcrossLines) {
    std::vector<CsvRecord> records;
    CsvError error;
    ASSERT_TRUE(ParseCsv("a,\"b,\"\"c\"\"\r\nd\",e\r\nf,,\n", records, error)) << error.what;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].line, 1);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b,\"c\"\r\nd", "e"}));
    EXPECT_EQ(records[1].line, 3);
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"f", "", ""}));
}

class PlanOnList : public ::testing::Test {
protected:
    // SetUp and not a constructor, because the ASSERT macros return from the function they are in,
    // which a constructor does not allow.
    void SetUp() override {
        // Slot order differs from the tree's: "508010(...)" sorts before "50802(...)".
        for (const auto& [id, ip] : std::vector<std::pair<std::uint32_t, const char*>>{
                 {50802, "198.18.1.20"}, {508010, "198.18.1.21"}, {50803, "198.18.1.22"}})
            ASSERT_NE(list.AddDevice(ReadTerminal(id, ip)), nullptr);
        DeviceInfo other = ReadTerminal(7, "198.18.1.102");
        ASSERT_NE(list.AddDevice(other), nullptr);
    }

    CDeviceList list;
};

// Addresses go out in the tree's order; another device's address, this PC's, one that answers
// the probe and the subnet's own addresses are passed over; a device that has the next address
// keeps it without a probe.
TEST_F(PlanOnList, RangeSkipsTakenAddressesInTreeOrder) {
    PlanRange range;
    range.first = A("198.18.1.100");
    range.common.mask = A("255.255.255.0");
    // Given in numeric order on purpose; the result must follow the tree and start with 508010.
    range.ids = {50802, 50803, 508010};
    std::set<std::string> probed;
    // The list holds this PC's own address, and the last argument is the probe, which returns true
    // when something answers at an address. Here only .101 does.
    const RangeFill fill = FillRange(range, list, {A("198.18.1.103")}, [&](std::uint32_t address) {
        probed.insert(FormatIpv4(address));
        return address == A("198.18.1.101");
    });
    ASSERT_TRUE(fill.refusals.empty());
    ASSERT_EQ(fill.entries.size(), 3u);
    // Device 508010 takes .100. For 50802, .101 answers the probe, .102 belongs to device 7 and
    // .103 is this PC's, so it gets .104, and 50803 follows with .105.
    const std::pair<std::uint32_t, const char*> expected[] = {
        {508010, "198.18.1.100"}, {50802, "198.18.1.104"}, {50803, "198.18.1.105"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fill.entries[i].deviceId, expected[i].first);
        EXPECT_EQ(fill.entries[i].values.ip, A(expected[i].second));
        EXPECT_EQ(fill.entries[i].values.mask, A("255.255.255.0"));
    }
    EXPECT_EQ(fill.skipped, (std::vector<std::uint32_t>{A("198.18.1.101"), A("198.18.1.102"),
                                                        A("198.18.1.103")}));
    // The listed device's and the PC's addresses are not probed.
    EXPECT_EQ(probed, (std::set<std::string>{"198.18.1.100", "198.18.1.101", "198.18.1.104",
                                             "198.18.1.105"}));

    // Run again once the devices have their addresses: each keeps its own, nothing is probed
    // but the foreign host's address.
    list.FindDevice(508010)->ipAddress = A("198.18.1.100");
    list.FindDevice(50802)->ipAddress = A("198.18.1.104");
    list.FindDevice(50803)->ipAddress = A("198.18.1.105");
    probed.clear();
    const RangeFill again = FillRange(range, list, {A("198.18.1.103")}, [&](std::uint32_t a) {
        probed.insert(FormatIpv4(a));
        return a == A("198.18.1.101");
    });
    ASSERT_EQ(again.entries.size(), 3u);
    // The same addresses come out again, so filling a range twice does not move the devices along
    // it.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(again.entries[i].values.ip, A(expected[i].second));
    EXPECT_EQ(probed, (std::set<std::string>{"198.18.1.101"}));
}

TEST_F(PlanOnList, RangeThatLeavesItsSubnetIsRefused) {
    PlanRange range;
    range.first = A("198.18.1.253");
    range.common.mask = A("255.255.255.0");
    range.ids = {50802, 50803, 508010};
    // A null probe is accepted here and simply means that no address is tried on the network.
    const RangeFill fill = FillRange(range, list, {}, nullptr);
    // The first two devices would fit on .253 and .254, and only .255, the broadcast address, is
    // left for 50803, the third in the tree's order. Nothing is handed out even to those two: a
    // range is filled completely or not at all.
    EXPECT_TRUE(fill.entries.empty());
    EXPECT_EQ(fill.refusals, (std::vector<std::string>{"the range from 198.18.1.253 runs out of "
                                                       "its subnet before Device 50803"}));
}

// The check: unchanged devices found, the changed fields in column order, and what may not be
// written refused at its line and column.
TEST_F(PlanOnList, CheckFindsChangesAndRefusals) {
    // The lines and the columns are both out of order, which lets the result show its own
    // ordering. Port 1470 is what device 50803 has already, so its row changes nothing.
    const ParsedPlan good = ParsePlanCsv("id,port,ip,server,server_ip\n"
                                         "50803,1470,,,\n"
                                         "50802,1471,198.18.1.30,on,198.18.0.60\n");
    ASSERT_TRUE(good.refusals.empty());
    const PlanCheck check = CheckPlan(good.entries, list, {});
    EXPECT_TRUE(check.refusals.empty());
    EXPECT_TRUE(check.warnings.empty());
    ASSERT_EQ(check.devices.size(), 2u);
    EXPECT_EQ(check.devices[0].deviceId, 50802u); // the tree's order
    // Server mode is switched on without a server_port column. That is no finding, because the
    // device's current port 7005 fills the gap.
    EXPECT_EQ(check.devices[0].changes,
              (std::vector<PlanField>{PlanField::Ip, PlanField::Port, PlanField::Server,
                                      PlanField::ServerIp}));
    EXPECT_TRUE(check.devices[1].Unchanged());
    // Lists only the fields that differ, with the device's number on the first line of its block.
    // A device without changes is kept as a single line.
    EXPECT_EQ(PlanTableLines(check),
              (std::vector<std::string>{"Device      Field        Current          New",
                                        "50802       ip           198.18.1.20      198.18.1.30",
                                        "            port         1470             1471",
                                        "            server       off              on",
                                        "            server_ip    0.0.0.0          198.18.0.60",
                                        "50803       unchanged"}));
    // Writes what was planned and not what differs: device 50803 keeps its 1470 although it is
    // unchanged, and cells the plan left open stay empty. The columns come in the standard order
    // whatever the source file used.
    EXPECT_EQ(PlanCsv(check), "id,ip,mask,gateway,port,dhcp,server,server_ip,server_port,rs485\r\n"
                              "50802,198.18.1.30,,,1471,,on,198.18.0.60,,\r\n"
                              "50803,,,,1470,,,,,\r\n");

    // Set only now, since the plan checked above needs device 50803 with its settings known. From
    // here on, a row that names it must be refused.
    list.FindDevice(50803)->status |= DEVICE_CANNOT_READ_CONFIG;
    const struct {
        const char* text;
        std::vector<std::string> refusals;
        std::vector<std::string> warnings;
    } rows[] = {
        {"id,mask\n50802,255.0.255.0\n",
         {"line 2, column 2 (mask), Device 50802: subnet mask 255.0.255.0 is not contiguous"},
         {}},
        {"id,port,ip\n50802,0,198.18.1.255\n",
         {"line 2, column 2 (port), Device 50802: port 0 is outside 1..65535",
          "line 2, column 3 (ip), Device 50802: IP address 198.18.1.255 is the broadcast "
          "address of its subnet 198.18.1.0/24"},
         {}},
        {"id,server,server_port\n50802,on,0\n",
         {"line 2, column 3 (server_port), Device 50802: server port 0 is outside 1..65535",
          // no server_ip column: the finding is placed at the device's id
          "line 2, column 1 (id), Device 50802: server address 0.0.0.0 is unspecified"},
         {}},
        {"id,ip\n50802,198.18.1.40\n508010,198.18.1.40\n",
         {"line 2, column 2 (ip), Device 50802: IP address 198.18.1.40 is planned for Device "
          "508010 too"},
         {}},
        {"id,dhcp,ip\n50802,on,198.18.1.40\n",
         {"line 2, column 3 (ip), Device 50802: ip needs DHCP off"},
         {}},
        {"id,ip\n99,198.18.1.40\n50803,198.18.1.41\n",
         {"line 2, column 1 (id), Device 99: the device is not listed",
          "line 3, column 1 (id), Device 50803: its settings have not been read; refresh it "
          "first"},
         {}},
        {"id,ip\n50802,198.18.1.102\n",
         {},
         {"line 2, column 2 (ip), Device 50802: IP address 198.18.1.102 is already used by "
          "Device 7"}},
        {"id,gateway\n50802,198.18.2.254\n",
         {},
         {"line 2, column 2 (gateway), Device 50802: gateway 198.18.2.254 is outside the subnet "
          "198.18.1.0/24"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const ParsedPlan parsed = ParsePlanCsv(row.text);
        // Each text must parse without complaint, so that the refusals compared below can come
        // from CheckPlan alone.
        ASSERT_TRUE(parsed.refusals.empty()) << parsed.refusals.front();
        const PlanCheck found = CheckPlan(parsed.entries, list, {});
        EXPECT_EQ(found.refusals, row.refusals);
        EXPECT_EQ(found.warnings, row.warnings);
        // One refusal withdraws the whole plan, including devices whose own rows were in order.
        // Warnings are no reason to do so.
        if (!row.refusals.empty()) {
            EXPECT_TRUE(found.devices.empty());
        }
    }
}

// A plan file's new addresses are probed; the device's own address and a DHCP device's are not.
TEST_F(PlanOnList, PlanAddressesThatAnswerAProbeAreWarnedAbout) {
    // Three cases: a new address for 50802, the address 50803 has already, and 508010 switching to
    // DHCP with no planned address.
    const ParsedPlan parsed = ParsePlanCsv("id,ip,dhcp\n"
                                           "50802,198.18.1.30,\n"
                                           "50803,198.18.1.22,\n"
                                           "508010,,on\n");
    // Not const, because ProbePlanAddresses adds its warnings to this result.
    PlanCheck check = CheckPlan(parsed.entries, list, {});
    ASSERT_TRUE(check.refusals.empty());
    std::vector<std::uint32_t> probed;
    ProbePlanAddresses(
        [&](std::uint32_t address) {
            // Each probe is answered, so an address that should have been left out would show up
            // both in this list and as a second warning.
            probed.push_back(address);
            return true;
        },
        check);
    EXPECT_EQ(probed, (std::vector<std::uint32_t>{A("198.18.1.30")}));
    // The text names the device but no line or column, unlike the findings of CheckPlan.
    EXPECT_EQ(check.warnings, (std::vector<std::string>{"Device 50802: IP address 198.18.1.30 "
                                                        "answered an ARP probe on the segment"}));
}

// Two devices that swap their addresses end with one each: no refusal, no warning.
TEST_F(PlanOnList, DevicesMaySwapAddresses) {
    const ParsedPlan swap = ParsePlanCsv("id,ip\n50802,198.18.1.21\n508010,198.18.1.20\n");
    const PlanCheck check = CheckPlan(swap.entries, list, {});
    EXPECT_TRUE(check.refusals.empty());
    EXPECT_TRUE(check.warnings.empty());
    // Both devices really change, so the empty lists above do not come from a plan that was
    // dropped.
    EXPECT_EQ(check.devices.size(), 2u);
}

} // namespace
} // namespace orvane

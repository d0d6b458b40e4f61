// The `orvane` program against simulated terminals: search into a device file, set, show,
// interfaces. What a write changed is read back from the simulator's stored record.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "bed_test.h"
#include "registry/device_file.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

using test::Bytes;
using test::Hex;
using test::Put16;

void PutText(Bytes& b, std::size_t at, const std::string& text) {
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(at),
              b.begin() + static_cast<std::ptrdiff_t>(at + 16), 0);
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// The terminal's record as its maker filled it, laid out by hand: flags at 0 and 1, four
// 16-byte address texts from 4, the two ports at 68 and 70, and bytes the tool does not
// interpret at 2..3 and 72..107.
Bytes FactoryRecord() {
    Bytes b(108, 0);
    b[2] = 0x5A;
    b[3] = 0xA5;
    PutText(b, 4, "198.18.3.1");
    PutText(b, 20, "198.18.0.254");
    PutText(b, 36, "255.255.0.0");
    PutText(b, 52, "0.0.0.0");
    Put16(b, 68, 1470);
    Put16(b, 70, 7005);
    for (std::size_t i = 72; i < 108; ++i)
        b[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return b;
}

// A terminal with DHCP on whose gateway text is not an address.
Bytes OddRecord() {
    Bytes b(108, 0);
    b[1] = 1;
    PutText(b, 4, "198.18.3.2");
    PutText(b, 20, "gw.local");
    PutText(b, 36, "255.255.0.0");
    PutText(b, 52, "0.0.0.0");
    Put16(b, 68, 1470);
    return b;
}

std::string Site() {
    return R"({"pc": "198.18.0.1/16", "terminals": [
      {"deviceId": 303001, "deviceType": 4, "ip": "198.18.3.1", "mask": "255.255.0.0",
       "model": "Door 4", "firmware": "1.7.0", "networkRecord": ")" +
           Hex(FactoryRecord()) + R"("},
      {"deviceId": 303002, "deviceType": 2, "ip": "198.18.3.2", "mask": "255.255.0.0",
       "networkRecord": ")" +
           Hex(OddRecord()) + R"("}
    ]})";
}

// The program on the PC side of the bed (Run, or Orvane with the test's device file); the
// network record that the simulator holds for a terminal is StoredRecord(id).
class CliNetTest : public test::CliBedTest {
protected:
    CliNetTest() : CliBedTest(Site()) {}
};

TEST_F(CliNetTest, SearchListsTheSiteAndASilentTerminal) {
    // A device kept in the file from an earlier visit, still to be read, that no longer answers.
    CDeviceList saved;
    DeviceInfo silent = test::Device(777);
    silent.ipAddress = inet_addr("198.18.7.7");
    silent.port = -1;
    saved.AddDevice(silent);
    ASSERT_EQ(SaveDeviceFile(saved, devices), 0);

    const auto r = Orvane({"search"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("303001  198.18.3.1(1470)  Pashel"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("303002  198.18.3.2(1470)  Venlow"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("777     198.18.7.7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cannot Read Config"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Found 2 devices."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Reading the configuration of Device 777 at 198.18.7.7."),
              std::string::npos)
        << r.err;

    // The file now holds all three; the found ones in the order their replies came.
    CDeviceList loaded;
    ASSERT_EQ(LoadDeviceFile(loaded, devices), 0);
    EXPECT_EQ(loaded.Slots()[0].mainInfo.deviceId, 777u);
    EXPECT_EQ(loaded.DeviceCount(), 3);
    EXPECT_EQ(loaded.FindDevice(777)->status, DEVICE_CANNOT_READ_CONFIG);

    const auto json = Orvane({"--json", "list"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out).at("devices");
    ASSERT_EQ(doc.size(), 3u);
    std::map<std::uint32_t, nlohmann::json> byId;
    for (const auto& device : doc)
        byId[device["deviceId"]] = device;
    EXPECT_EQ(byId[303001]["gateway"], "198.18.0.254");
    EXPECT_EQ(byId[303001]["statusText"], "");
    EXPECT_EQ(byId[303002]["dhcp"], 1);
    EXPECT_EQ(byId[303002]["gateway"], "255.255.255.255"); // a text that is no address
    EXPECT_EQ(byId[777]["statusText"], "Cannot Read Config");
}

TEST_F(CliNetTest, SetChangesOnlyTheMappedBytes) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const Bytes before = StoredRecord(303001);
    ASSERT_EQ(before, FactoryRecord());

    const auto r = Orvane({"set", "303001", "--dhcp", "on", "--server", "on", "--server-ip",
                           "198.18.0.77", "--server-port", "7100", "--port", "1500"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DHCP: on\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Server IP: 198.18.0.77\n"), std::string::npos) << r.out;

    Bytes expected = before;
    expected[0] = 1; // server mode
    expected[1] = 1; // DHCP
    Put16(expected, 68, 1500);
    PutText(expected, 52, "198.18.0.77");
    Put16(expected, 70, 7100);
    // The address, gateway and mask texts are written back as the device reported them.
    EXPECT_EQ(StoredRecord(303001), expected);

    const auto shown = Orvane({"--json", "show", "303001"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto doc = nlohmann::json::parse(shown.out);
    EXPECT_EQ(doc["dhcp"], 1);
    EXPECT_EQ(doc["serverMode"], 1);
    EXPECT_EQ(doc["serverIp"], "198.18.0.77");
    EXPECT_EQ(doc["serverPort"], 7100);
    EXPECT_EQ(doc["port"], 1500);
    EXPECT_EQ(doc["statusText"], "");

    // DHCP off again with a new address; server off keeps what is stored for the server.
    const auto back = Orvane({"set", "303001", "--dhcp", "off", "--ip", "198.18.3.9", "--mask",
                              "255.255.255.0", "--gateway", "198.18.3.254", "--server", "off"});
    ASSERT_EQ(back.status, 0) << back.err;
    expected[0] = 0;
    expected[1] = 0;
    PutText(expected, 4, "198.18.3.9");
    PutText(expected, 20, "198.18.3.254");
    PutText(expected, 36, "255.255.255.0");
    EXPECT_EQ(StoredRecord(303001), expected);
}

TEST_F(CliNetTest, SetRefusesWhatTheFormWouldNotAllow) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const Bytes before = StoredRecord(303002);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } rows[] = {
        {{"set", "303002", "--ip", "198.18.3.5"}, 2, "need DHCP off"}, // DHCP is on
        {{"set", "303002", "--port", "70000"},
         2,
         "bad value '70000' for --port (a port number from 0 to 65535)"},
        {{"set", "303002", "--server-ip", "300.1.1.1"}, 2, "bad value"},
        {{"set", "303002", "--dhcp", "maybe"}, 2, "bad value 'maybe' for --dhcp (on or off)"},
        {{"set", "303002", "--colour", "red"}, 2, "unknown option"},
        {{"set", "999"}, 1, "Cannot get the device info"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const auto r = Orvane(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(StoredRecord(303002), before);
}

// Settings that cannot work are refused before anything is sent: exit status 2, one line
// naming the field and the value, the terminal's record as it was. --force does not help.
TEST_F(CliNetTest, SetRefusesSettingsThatCannotWork) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const Bytes before = StoredRecord(303001);
    const Bytes beforeDhcp = StoredRecord(303002);
    const struct {
        std::vector<std::string> args;
        const char* line;
    } rows[] = {
        {{"set", "303001", "--port", "0"}, "port 0 is outside 1..65535"},
        {{"set", "303001", "--port", "0", "--force"}, "port 0 is outside 1..65535"},
        {{"set", "303001", "--mask", "255.0.255.0"}, "subnet mask 255.0.255.0 is not contiguous"},
        {{"set", "303001", "--ip", "0.0.0.0"}, "IP address 0.0.0.0 is unspecified"},
        {{"set", "303001", "--ip", "255.255.255.255"},
         "IP address 255.255.255.255 is the broadcast address"},
        {{"set", "303001", "--ip", "224.0.0.9"}, "IP address 224.0.0.9 is a multicast address"},
        {{"set", "303001", "--ip", "127.0.0.1"}, "IP address 127.0.0.1 is a loopback address"},
        {{"set", "303001", "--ip", "198.18.0.0"},
         "IP address 198.18.0.0 is the network address of its subnet 198.18.0.0/16"},
        {{"set", "303001", "--ip", "198.18.255.255"},
         "IP address 198.18.255.255 is the broadcast address of its subnet 198.18.0.0/16"},
        {{"set", "303001", "--server", "on", "--server-ip", "198.18.0.77", "--server-port", "0"},
         "server port 0 is outside 1..65535"},
        {{"set", "303002", "--port", "0"}, "port 0 is outside 1..65535"}, // DHCP on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const auto r = Orvane(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("orvane: set: ") + row.line + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(StoredRecord(303001), before);
    EXPECT_EQ(StoredRecord(303002), beforeDhcp);
}

// Settings that look like a mistake are refused with the warning and the hint to add --force;
// with --force they are written, and the warning stays on stderr.
TEST_F(CliNetTest, SetWarnsAndWritesOnlyWithForce) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const Bytes before = StoredRecord(303001);
    const std::string hint = "orvane: set: nothing was written; add --force to write the settings "
                             "anyway\n";
    const struct {
        std::vector<std::string> args;
        const char* line;
    } rows[] = {
        {{"set", "303001", "--ip", "198.18.0.1"}, "IP address 198.18.0.1 is this PC's own address"},
        {{"set", "303001", "--ip", "198.18.3.2"},
         "IP address 198.18.3.2 is already used by Device 303002"},
        {{"set", "303001", "--mask", "255.255.255.0"},
         "gateway 198.18.0.254 is outside the subnet 198.18.3.0/24"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const auto r = Orvane(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("orvane: set: ") + row.line + "\n" + hint);
    }
    EXPECT_EQ(StoredRecord(303001), before);

    const auto forced = Orvane({"set", "303001", "--mask", "255.255.255.0", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err,
              "orvane: set: warning: gateway 198.18.0.254 is outside the subnet 198.18.3.0/24\n");
    Bytes expected = before;
    PutText(expected, 36, "255.255.255.0");
    EXPECT_EQ(StoredRecord(303001), expected);
}

// A new address that no listed device claims is probed on the segment: a terminal that is not
// in the list but owns the address answers, and the set is refused with that warning.
TEST_F(CliNetTest, SetWarnsAboutAnAddressThatAnswersAnArpProbe) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    ASSERT_EQ(list.DeleteDevice(303002), 0);
    ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    const Bytes before = StoredRecord(303001);

    const auto r = Orvane({"set", "303001", "--ip", "198.18.3.2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvane: set: IP address 198.18.3.2 answered an ARP probe on the segment\n"
                     "orvane: set: nothing was written; add --force to write the settings "
                     "anyway\n");
    EXPECT_EQ(StoredRecord(303001), before);
}

// The values every target of apply-others would receive are checked once, before any target is
// reached: a source whose server port is 0 is refused as a whole.
TEST_F(CliNetTest, ApplyOthersRefusesServerSettingsThatCannotWork) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    DeviceInfo& source = *list.FindDevice(303001);
    source.serverMode = 1;
    source.serverIp = inet_addr("198.18.0.77");
    source.serverPort = 0;
    ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    const auto target = bed_->State(303002);
    ASSERT_TRUE(target);

    const auto r = Orvane({"apply-others", "303001", "--to", "303002", "--server"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvane: apply-others: server port 0 is outside 1..65535\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(bed_->State(303002), target);
}

TEST_F(CliNetTest, InterfacesMarksTheSelectedAddress) {
    const auto r = Run({"interfaces"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "* 198.18.0.1  eth0  can search\n");
}

// A terminal that takes a write and then misses the read-back: of the datagrams it sends, the
// fifth is not (two for the search, two for the write, then the read-back's reply).
class CliReadBackNetTest : public test::CliBedTest {
protected:
    CliReadBackNetTest()
        : CliBedTest(R"({"pc": "198.18.0.1/16", "terminals": [
              {"deviceId": 303005, "deviceType": 4, "ip": "198.18.3.5", "mask": "255.255.0.0",
               "networkRecord": ")" +
                     Hex(FactoryRecord()) + R"(", "faults": {"dropNth": 5}}]})") {}
};

TEST_F(CliReadBackNetTest, SetWhoseReadBackIsLostIsDoneWithAWarning) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const auto set = Orvane({"set", "303005", "--server-port", "7200"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(test::Get16(StoredRecord(303005), 70), 7200);
    EXPECT_NE(set.err.find("took the settings but did not answer"), std::string::npos) << set.err;
    EXPECT_EQ(std::count(set.err.begin(), set.err.end(), '\n'), 1) << set.err;

    // Its row shows the missed read until a refresh is answered.
    const auto missed = Orvane({"--json", "show", "303005"});
    ASSERT_EQ(missed.status, 0) << missed.err;
    EXPECT_EQ(nlohmann::json::parse(missed.out)["statusText"], "Cannot Read Config");
    const auto refreshed = Orvane({"--json", "show", "303005", "--refresh"});
    ASSERT_EQ(refreshed.status, 0) << refreshed.err;
    EXPECT_EQ(nlohmann::json::parse(refreshed.out)["serverPort"], 7200);

    // A refresh nobody answers fails with one line saying so.
    ASSERT_TRUE(bed_->Loss("198.18.3.5", 100)) << bed_->Error();
    const auto lost = Orvane({"show", "303005", "--refresh"});
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, "orvane: Device 303005 did not answer; its settings were not read\n");
    // So does a refresh of the list: the table shows the row, the exit status the failure.
    const auto refresh = Orvane({"refresh"});
    EXPECT_EQ(refresh.status, 1) << refresh.err;
    EXPECT_NE(refresh.out.find("Cannot Read Config"), std::string::npos) << refresh.out;
    EXPECT_NE(refresh.err.find("orvane: Device 303005 did not answer; its settings were not "
                               "read\n"),
              std::string::npos)
        << refresh.err;
}

} // namespace
} // namespace orvane

// Adding terminals by address and copying one terminal's server settings to others, with the
// `orvane` program against simulated terminals of each family. What a write changed is read
// back from the simulator's stored blocks and record, laid out by hand here.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "bed_test.h"
#include "core/result_codes.h"
#include "link/tcp/command_codes.h"
#include "registry/add_device.h"
#include "registry/device_file.h"
#include "tcp_bed.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSource = 506001;     // family A, server settings to copy
constexpr std::uint32_t kB = 506002;          // family B
constexpr std::uint32_t kC = 506003;          // family C, does not answer the search
constexpr std::uint32_t kUdpOnly = 506004;    // family B, nothing listens on its command port
constexpr std::uint32_t kRefusing = 506005;   // family B, every command reply carries status 5
constexpr std::uint32_t kNoWrites = 506006;   // family B, refuses every block write
constexpr std::uint32_t kDhcpSource = 506007; // family B, DHCP on, does not answer the search
constexpr std::uint32_t kA = 506008;          // family A

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 506001, "deviceType": 5, "ip": "198.18.6.1", "mac": "02:4f:56:06:00:01",
     "model": "Door A5", "firmware": "2.1.0", "gateway": "198.18.0.254", "serverMode": true,
     "serverIp": "198.18.0.60", "serverPort": 7300},
    {"deviceId": 506002, "deviceType": 1, "ip": "198.18.6.2", "mac": "02:4f:56:06:00:02",
     "model": "Turnstile B1", "firmware": "3.0.2", "gateway": "198.18.0.253"},
    {"deviceId": 506003, "deviceType": 2, "ip": "198.18.6.3", "mac": "02:4f:56:06:00:03",
     "model": "Gate C2", "firmware": "4.4.0", "faults": {"silentSearch": true}},
    {"deviceId": 506004, "deviceType": 1, "ip": "198.18.6.4", "tcpFaults": {"refuse": true}},
    {"deviceId": 506005, "deviceType": 1, "ip": "198.18.6.5", "tcpFaults": {"status": 5}},
    {"deviceId": 506006, "deviceType": 1, "ip": "198.18.6.6", "tcpFaults": {"refuseWrites": true}},
    {"deviceId": 506007, "deviceType": 1, "ip": "198.18.6.7", "dhcp": true, "serverMode": true,
     "serverIp": "198.18.0.61", "serverPort": 7400, "faults": {"silentSearch": true}},
    {"deviceId": 506008, "deviceType": 4, "ip": "198.18.6.8"}]})";

// Where blocks 80 and 112 keep the server settings: the address as a value with the first
// octet in the lowest byte, the port as a 32-bit little-endian number, then the mode flag.
constexpr std::size_t kServerAt80 = 116;
constexpr std::size_t kServerAt112 = 128;

// `block` with the source's server settings (198.18.0.60, 7300, on) laid in at `at`.
Bytes WithSourceServer(Bytes block, std::size_t at) {
    const std::uint8_t server[] = {198, 18, 0, 60, 0x84, 0x1C, 0, 0, 1};
    std::copy(std::begin(server), std::end(server),
              block.begin() + static_cast<std::ptrdiff_t>(at));
    return block;
}

// The program on the PC side of the bed (Orvane, with the test's device file); what the
// simulator stores is StoredBlock(id, block) and StoredRecord(id).
class AddApplyNet : public test::CliBedTest {
protected:
    AddApplyNet() : CliBedTest(kSite) {}

    Bytes Stored(std::uint32_t deviceId, std::uint16_t block) const {
        return StoredBlock(deviceId, block);
    }

    // Marks a listed terminal "Cannot Connect" in the device file, as an earlier visit left it.
    void MarkCannotConnect(std::uint32_t deviceId) {
        CDeviceList list;
        ASSERT_EQ(LoadDeviceFile(list, devices), 0);
        DeviceInfo* d = list.FindDevice(deviceId);
        ASSERT_NE(d, nullptr);
        d->status |= DEVICE_CANNOT_CONNECT;
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    }
};

TEST_F(AddApplyNet, AddReadsTheIdentityFromEachFamilysBlocks) {
    const struct {
        const char* address;
        std::uint32_t id;
        int type;
        const char* mac; // family A keeps a text, B and C six bytes the tool prints
        const char* model;
        const char* firmware;
        const char* gateway;
        int serverMode;
        const char* serverIp;
        int serverPort;
    } rows[] = {
        {"198.18.6.1", kSource, 5, "02:4F:56:06:00:01", "Door A5", "2.1.0", "198.18.0.254", 1,
         "198.18.0.60", 7300},
        {"198.18.6.2", kB, 1, "02:4f:56:06:00:02", "Turnstile B1", "3.0.2", "198.18.0.253", 0,
         "0.0.0.0", 7005},
        {"198.18.6.3", kC, 2, "02:4f:56:06:00:03", "Gate C2", "4.4.0", "0.0.0.0", 0, "0.0.0.0",
         7005},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        const auto r = Orvane({"--json", "add", row.address});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto d = nlohmann::json::parse(r.out);
        EXPECT_EQ(d["deviceId"], row.id);
        EXPECT_EQ(d["deviceType"], row.type);
        EXPECT_EQ(d["ipAddress"], row.address);
        EXPECT_EQ(d["port"], 1470);
        EXPECT_EQ(d["macText"], row.mac);
        EXPECT_EQ(d["modelText"], row.model);
        EXPECT_EQ(d["firmwareText"], row.firmware);
        EXPECT_EQ(d["subnetMask"], "255.255.0.0");
        EXPECT_EQ(d["gateway"], row.gateway);
        EXPECT_EQ(d["serverMode"], row.serverMode);
        EXPECT_EQ(d["serverIp"], row.serverIp);
        EXPECT_EQ(d["serverPort"], row.serverPort);
    }
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    EXPECT_EQ(list.DeviceCount(), 3);
}

TEST_F(AddApplyNet, AddFailsForNoAnswerAndForARefusedIdentity) {
    EnterPc();
    const struct {
        const char* address;
        int result;
    } rows[] = {{"198.18.6.99", kErrConnect}, {"198.18.6.5", kErrIdentityFailed}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        CDeviceList list;
        DeviceSlot* added = nullptr;
        EXPECT_EQ(AddDeviceByAddress(list, "198.18.0.1", inet_addr(row.address), 1470, &added),
                  row.result);
        EXPECT_EQ(added, nullptr);
        EXPECT_EQ(list.DeviceCount(), 0);
    }
}

// A terminal that refuses every command already refuses the read: no write follows.
TEST_F(AddApplyNet, ATerminalRefusingEveryCommandIsSentNoBlock) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const Bytes before = Stored(kRefusing, 80);
    ASSERT_EQ(before.size(), 12288u);
    const auto capture = CapturePc("tcp port 1470");
    ASSERT_TRUE(capture->Started());

    const auto r = Orvane(
        {"apply-others", std::to_string(kSource), "--to", std::to_string(kRefusing), "--server"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto wire = capture->StopTcp();
    ASSERT_FALSE(wire.empty());
    for (const auto& stream : wire)
        EXPECT_LT(stream.fromClient.size(), 200u) << "the client sent more than requests";
    EXPECT_EQ(Stored(kRefusing, 80), before);
}

TEST_F(AddApplyNet, ARefusedWriteAnnouncementIsFollowedByNoData) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const Bytes before = Stored(kNoWrites, 80);
    ASSERT_EQ(before.size(), 12288u);
    const auto capture = CapturePc("tcp port 1470");
    ASSERT_TRUE(capture->Started());

    const auto r = Orvane(
        {"apply-others", std::to_string(kSource), "--to", std::to_string(kNoWrites), "--server"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto wire = capture->StopTcp();
    ASSERT_EQ(wire.size(), 1u);
    ASSERT_TRUE(wire[0].complete);
    const auto requests = test::FramesOf(wire[0].fromClient);
    ASSERT_FALSE(requests.empty());
    // The block was read, the write announced with its length, and then nothing was sent.
    EXPECT_EQ(requests.front().command, kCmdReadBlock);
    EXPECT_EQ(requests.back().command, kCmdWriteBlock);
    EXPECT_EQ(requests.back().param, 80);
    EXPECT_EQ(requests.back().value, 12288u);
    for (const auto& f : requests)
        EXPECT_TRUE(f.payload.empty()) << "command " << f.command;
    EXPECT_EQ(Stored(kNoWrites, 80), before);
}

// A user adds a terminal that the search does not find, copies the server settings of one
// terminal to three others (one reachable only over UDP) and sees them on the next search.
TEST_F(AddApplyNet, AddThenCopyServerSettingsToThreeAndSeeThemOnTheNextSearch) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const auto added = Orvane({"add", "198.18.6.3"});
    ASSERT_EQ(added.status, 0) << added.err;
    MarkCannotConnect(kUdpOnly);

    const Bytes b80 = Stored(kB, 80);
    const Bytes c112 = Stored(kC, 112);
    const Bytes udp80 = Stored(kUdpOnly, 80);
    ASSERT_EQ(b80.size(), 12288u);
    ASSERT_EQ(c112.size(), 15952u);

    const auto r = Orvane({"--json", "apply-others", std::to_string(kSource), "--to",
                           "506002,506003,506004", "--server"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    std::map<std::uint32_t, std::string> transport;
    for (const auto& t : doc["targets"]) {
        EXPECT_TRUE(t["applied"].get<bool>()) << t.dump();
        transport[t["deviceId"]] = t["transport"].get<std::string>();
    }
    EXPECT_EQ(transport,
              (std::map<std::uint32_t, std::string>{{kB, "tcp"}, {kC, "tcp"}, {kUdpOnly, "udp"}}));

    // Only the bytes of the server settings changed.
    EXPECT_EQ(Stored(kB, 80), WithSourceServer(b80, kServerAt80));
    EXPECT_EQ(Stored(kC, 112), WithSourceServer(c112, kServerAt112));
    EXPECT_EQ(Stored(kUdpOnly, 80), WithSourceServer(udp80, kServerAt80));

    // The record the search reads: server mode at 0, address text at 52, port at 70.
    for (const std::uint32_t id : {kB, kC, kUdpOnly}) {
        SCOPED_TRACE(id);
        const Bytes record = StoredRecord(id);
        ASSERT_EQ(record.size(), 108u);
        EXPECT_EQ(record[0], 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[52])), "198.18.0.60");
        EXPECT_EQ(test::Get16(record, 70), 7300);
    }

    ASSERT_EQ(Orvane({"search"}).status, 0);
    const auto listed = Orvane({"--json", "list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::map<std::uint32_t, nlohmann::json> byId;
    const auto document = nlohmann::json::parse(listed.out);
    for (const auto& d : document.at("devices"))
        byId[d["deviceId"]] = d;
    for (const std::uint32_t id : {kB, kC, kUdpOnly}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(byId[id]["serverMode"], 1);
        EXPECT_EQ(byId[id]["serverIp"], "198.18.0.60");
        EXPECT_EQ(byId[id]["serverPort"], 7300);
    }
}

// A user copies DHCP, the server settings and the RS485 mode to a family-A terminal that can be
// reached only over UDP: block 16 takes DHCP and the server settings, the RS485 mode (which
// only TCP carries) is left out with a notice, and the terminal counts as applied.
TEST_F(AddApplyNet, FamilyAOverUdpTakesDhcpAndServerAndLeavesOutTheRs485Mode) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const auto added = Orvane({"add", "198.18.6.7"}); // the source: its RS485 mode is read
    ASSERT_EQ(added.status, 0) << added.err;
    MarkCannotConnect(kA);
    const Bytes block16 = Stored(kA, 16);
    const Bytes rs485 = Stored(kA, 116);
    ASSERT_EQ(block16.size(), 204u);
    ASSERT_FALSE(rs485.empty());

    const auto r = Orvane({"apply-others", std::to_string(kDhcpSource), "--to", std::to_string(kA),
                           "--dhcp", "--server", "--rs485"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Applied successfully to device 506008\n");
    EXPECT_NE(r.err.find("The RS485 mode of device 506008 was not applied: it cannot be written "
                         "over UDP.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("-208"), std::string::npos) << r.err;

    // Block 16: DHCP at 4, the server address text at 108, server mode at 144, the server port
    // at 148 and time sync (off at the source) at 152; nothing else.
    Bytes expected = block16;
    expected[4] = 1;
    std::fill(expected.begin() + 108, expected.begin() + 140, 0);
    const std::string server = "198.18.0.61";
    std::copy(server.begin(), server.end(), expected.begin() + 108);
    expected[144] = 1;
    const std::uint8_t port[] = {0xE8, 0x1C, 0, 0}; // 7400
    std::copy(std::begin(port), std::end(port), expected.begin() + 148);
    expected[152] = 0;
    EXPECT_EQ(Stored(kA, 16), expected);
    EXPECT_EQ(Stored(kA, 116), rs485);

    // The record the search reads shows DHCP on and the source's server.
    const Bytes record = StoredRecord(kA);
    ASSERT_EQ(record.size(), 108u);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[52])), server);
    EXPECT_EQ(record[70] | record[71] << 8, 7400);
}

} // namespace
} // namespace orvane

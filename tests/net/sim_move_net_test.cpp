// The simulated terminal after a discovery write, end to end: a new address, mask and TCP
// port move it on its host's interface, where search, the configuration read and the command
// port find it (and nothing answers where it was); an address outside the test ranges is stored
// but not put on the interface; the silentAfterWriteMs fault answers the write and then nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "bed_test.h"
#include "core/ipv4_text.h"
#include "link/tcp/device_commands.h"
#include "link/udp/discovery.h"
#include "support/event_wait.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr const char* kPcAddress = "198.18.0.1";
constexpr std::uint32_t kMover = 0x20070001;
constexpr std::uint32_t kNeighbour = 0x20070002;

// Two terminals on one host: the one that moves holds the host's first address.
constexpr const char* kPairSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": "0x20070001", "ip": "198.18.7.10", "host": "pair"},
    {"deviceId": "0x20070002", "ip": "198.18.7.11", "host": "pair"}]})";

class SimMoveNet : public BedTest {
protected:
    void Start(const std::string& site) {
        ASSERT_NO_FATAL_FAILURE(BedTest::Start(site));
        ASSERT_EQ(OpenUdpSocket(kPcAddress, kTerminalUdpPort, socket_), kLinkOk);
    }

    void TearDown() override {
        socket_.Close();
        BedTest::TearDown();
    }

    // The addresses on the terminal host's interface, as `ip` lists them ("A/P").
    std::vector<std::string> HostAddresses() const {
        std::string out;
        RunCommand("ip -n " + bed_->Namespace("h0") + " -4 -o addr show dev eth0", &out);
        std::vector<std::string> addresses;
        for (std::size_t at = out.find(" inet "); at != std::string::npos;
             at = out.find(" inet ", at + 1)) {
            const std::size_t begin = at + 6;
            addresses.push_back(out.substr(begin, out.find(' ', begin) - begin));
        }
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    // The device ID the command port at `address`:`port` gives for itself, or the link result.
    std::pair<int, std::uint32_t> Identify(const std::string& address, std::uint16_t port,
                                           std::uint32_t deviceId) const {
        TcpLink link;
        if (const int r = TcpConnect(link, address, kPcAddress, port); r != kLinkOk)
            return {r, 0};
        link.deviceId = deviceId;
        Identity identity;
        const int r = ReadIdentity(link, identity);
        TcpClose(link);
        return {r, identity.deviceId};
    }

    std::vector<SearchEntry> Search() {
        SearchResults results;
        IPPacket packet;
        Ipv4Endpoint sender;
        EXPECT_EQ(SearchSubnet(socket_, packet, sender, results), kLinkOk);
        return {results.entries.begin(), results.entries.begin() + results.count};
    }

    NetworkRecord108 StoredNetworkRecord(std::uint32_t id) const {
        const Bytes stored = StoredRecord(id);
        EXPECT_EQ(stored.size(), NetworkRecord108::kSize);
        if (stored.size() != NetworkRecord108::kSize)
            return {};
        return NetworkRecord108::Decode(std::span<const std::uint8_t, 108>(stored.data(), 108));
    }

    UdpSocket socket_;
};

TEST_F(SimMoveNet, AWrittenAddressMovesTheTerminalAndLeavesItsNeighbour) {
    Start(kPairSite);
    NetworkRecord108 record;
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, kMover, record), kLinkOk);
    record.SetIpAddress("198.18.7.20");
    record.SetSubnetMask("255.255.255.0");
    record.SetGateway("198.18.7.254");
    record.SetTcpPort(4370);
    ASSERT_EQ(WriteNetConfigDiscovery(socket_, kMover, record), kLinkOk);

    // The move follows the reply; the host's interface shows when it is done.
    const std::vector<std::string> moved = {"198.18.7.11/16", "198.18.7.20/24"};
    ASSERT_TRUE(PollUntil([&] { return HostAddresses() == moved; }, 20s))
        << "the host has " << ::testing::PrintToString(HostAddresses()) << "\n"
        << ReadFile(bed_->Dir() + "/sim-h0.log");

    // What the terminal stores is the record written.
    const NetworkRecord108 stored = StoredNetworkRecord(kMover);
    EXPECT_EQ(stored.IpAddress(), "198.18.7.20");
    EXPECT_EQ(stored.SubnetMask(), "255.255.255.0");
    EXPECT_EQ(stored.Gateway(), "198.18.7.254");
    EXPECT_EQ(stored.TcpPort(), 4370);

    // The search finds it on its new address and port, its neighbour where it was.
    const auto entries = Search();
    ASSERT_EQ(entries.size(), 2u);
    for (const SearchEntry& e : entries) {
        SCOPED_TRACE(e.deviceId);
        const bool mover = e.deviceId == kMover;
        EXPECT_TRUE(mover || e.deviceId == kNeighbour);
        EXPECT_EQ(FormatIpv4(e.address), mover ? "198.18.7.20" : "198.18.7.11");
        EXPECT_EQ(e.port, mover ? 4370 : 1470);
    }

    // The command side answers on the new address and port, not on the old ones.
    const struct {
        const char* address;
        std::uint16_t port;
        std::uint32_t id;
        bool answers;
    } rows[] = {
        {"198.18.7.20", 4370, kMover, true},
        {"198.18.7.11", 1470, kNeighbour, true},
        {"198.18.7.10", 1470, kMover, false},
        {"198.18.7.20", 1470, kMover, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.address) + ":" + std::to_string(row.port));
        const auto [result, id] = Identify(row.address, row.port, row.id);
        if (row.answers) {
            EXPECT_EQ(result, kLinkOk);
            EXPECT_EQ(id, row.id);
        } else {
            EXPECT_NE(result, kLinkOk);
        }
    }
    // And a later read finds the record written.
    NetworkRecord108 again;
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, kMover, again), kLinkOk);
    EXPECT_EQ(again, record);
}

TEST_F(SimMoveNet, AnAddressOutsideTheTestRangesIsStoredButNotTaken) {
    Start(kPairSite);
    NetworkRecord108 record;
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, kMover, record), kLinkOk);
    record.SetIpAddress("10.1.2.3");
    ASSERT_EQ(WriteNetConfigDiscovery(socket_, kMover, record), kLinkOk);
    // The simulator says so once the reply has left.
    const std::string log = bed_->Dir() + "/sim-h0.log";
    ASSERT_TRUE(PollUntil([&] { return ReadFile(log).find("stays on") != std::string::npos; }))
        << ReadFile(log);
    EXPECT_EQ(StoredNetworkRecord(kMover).IpAddress(), "10.1.2.3");
    EXPECT_EQ(HostAddresses(), (std::vector<std::string>{"198.18.7.10/16", "198.18.7.11/16"}));
    const auto [result, id] = Identify("198.18.7.10", 1470, kMover);
    EXPECT_EQ(result, kLinkOk);
    EXPECT_EQ(id, kMover);
}

TEST_F(SimMoveNet, ASilentAfterWriteTerminalTakesTheWriteThenAnswersNothingForAWhile) {
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20070003", "ip": "198.18.7.30",
         "faults": {"silentAfterWriteMs": 10000}}]})");
    constexpr std::uint32_t kId = 0x20070003;
    NetworkRecord108 record;
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, kId, record), kLinkOk);
    record.SetServerPort(8001);
    ASSERT_EQ(WriteNetConfigDiscovery(socket_, kId, record), kLinkOk);
    EXPECT_EQ(StoredNetworkRecord(kId).ServerPort(), 8001);

    // Silent on both sides...
    EXPECT_NE(Identify("198.18.7.30", 1470, kId).first, kLinkOk);
    NetworkRecord108 read;
    EXPECT_EQ(ReadNetConfigDiscovery(socket_, kId, read), kDiscoveryNoReply);
    // ...for a while: then it answers with the record written.
    EXPECT_TRUE(
        PollUntil([&] { return ReadNetConfigDiscovery(socket_, kId, read) == kLinkOk; }, 60s));
    EXPECT_EQ(read, record);
    const auto [result, id] = Identify("198.18.7.30", 1470, kId);
    EXPECT_EQ(result, kLinkOk);
    EXPECT_EQ(id, kId);
}

} // namespace
} // namespace orvane

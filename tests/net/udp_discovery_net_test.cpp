// The discovery exchange end to end: the PC side in its namespace searches, reads and writes
// simulated terminals across a bridge, by broadcast to 255.255.255.255.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bed_test.h"
#include "core/ipv4_text.h"
#include "link/udp/discovery.h"
#include "support/event_wait.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Checks which terminals a search reports, what a configuration read returns and a write leaves in
// the terminal, and which replies must be ignored. A test first calls Start with a site
// description, which brings up the bed and opens the fixture's socket; the exchanges then run over
// that socket, except in the concurrent test, which opens two of its own. Configuration exchanges
// name a terminal by its device ID and not its address, so replies have to be told apart by what
// they carry. Results are compared with the site description or with the record the simulated
// terminal holds. Several tests also measure time, since a search or an unanswered read must use
// its full window.
constexpr const char* kPcAddress = "198.18.0.1";

class DiscoveryNet : public BedTest {
protected:
    // Brings the bed up and enters its PC namespace with a socket on the PC address.
    void Start(const std::string& site) {
        // A fatal failure inside BedTest::Start returns only from that function. The macro passes
        // it on, so that no socket is opened without a bed.
        ASSERT_NO_FATAL_FAILURE(BedTest::Start(site));
        // A socket stays in the network namespace in which it was opened, so this has to come
        // after the bed's start has entered the PC namespace.
        ASSERT_EQ(OpenUdpSocket(kPcAddress, kTerminalUdpPort, socket_), kLinkOk);
    }

    void TearDown() override {
        // Closed before the bed is taken down, because an open socket keeps its network namespace
        // alive.
        socket_.Close();
        BedTest::TearDown();
    }

    // Runs one search and returns the entries that were filled in, the first results.count of
    // them. The checks are not fatal because gtest's fatal ones cannot be used in a function that
    // returns a value.
    std::vector<SearchEntry> Search() {
        SearchResults results;
        IPPacket packet;
        Ipv4Endpoint sender;
        const auto start = Clock::now();
        EXPECT_EQ(SearchSubnet(socket_, packet, sender, results), kLinkOk);
        const auto took = Clock::now() - start;
        // The number of terminals is not known beforehand, so a search must listen for its whole
        // window and not stop at the first reply. That is also what lets a terminal that answers
        // after 2500 ms be found.
        EXPECT_GE(took, 5s);
        return {results.entries.begin(), results.entries.begin() + results.count};
    }

    UdpSocket socket_;
};

// Returns the first entry with the ID, or nullptr if there is none. The pointer leads into the
// caller's vector, so it is good only while that vector lives unchanged; the result of Search()
// has to be stored first.
const SearchEntry* Find(const std::vector<SearchEntry>& entries, std::uint32_t id) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [id](const SearchEntry& e) { return e.deviceId == id; });
    return it == entries.end() ? nullptr : &*it;
}

TEST_F(DiscoveryNet, SearchFindsEveryAnsweringTerminalAndNotTheSilentOne) {
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20020001", "deviceType": 1, "ip": "198.18.2.1", "port": 1470,
         "serverMode": true, "serverIp": "198.18.0.1"},
        {"deviceId": "0x20020002", "deviceType": 2, "ip": "198.18.2.2", "port": 4370,
         "dhcp": true},
        {"deviceId": "0x20020003", "deviceType": 17, "ip": "198.19.7.7",
         "mask": "255.255.255.0"},
        {"deviceId": "0x20020004", "deviceType": 1, "ip": "198.18.2.4",
         "faults": {"silentSearch": true}}]})");
    const auto entries = Search();
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        std::uint32_t id;
        std::uint16_t type;
        const char* address;
        std::uint16_t port;
        std::uint8_t dhcp, server;
        const char* serverAddress;
    } expected[] = {
        {0x20020001, 1, "198.18.2.1", 1470, 0, 1, "198.18.0.1"},
        {0x20020002, 2, "198.18.2.2", 4370, 1, 0, "0.0.0.0"},
        {0x20020003, 17, "198.19.7.7", 1470, 0, 0, "0.0.0.0"},
    };
    for (const auto& x : expected) {
        SCOPED_TRACE(x.address);
        // Looked up by ID because entries come in the order of the replies, which is not fixed.
        const SearchEntry* e = Find(entries, x.id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->deviceType, x.type);
        EXPECT_EQ(FormatIpv4(e->address), x.address);
        EXPECT_EQ(e->port, x.port);
        EXPECT_EQ(e->dhcp, x.dhcp);
        EXPECT_EQ(e->useServer, x.server);
        EXPECT_EQ(FormatIpv4(e->serverAddress), x.serverAddress);
    }
    EXPECT_EQ(Find(entries, 0x20020004), nullptr);
}

TEST_F(DiscoveryNet, SearchCountsEveryValidReplyAndDropsTheRest) {
    // All on one host: one socket on each address, one wildcard socket for the broadcast.
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": 101, "deviceType": 5, "ip": "198.18.3.1", "host": "many",
         "faults": {"answerTwice": true}},
        {"deviceId": 102, "deviceType": 0, "ip": "198.18.3.2", "host": "many"},
        {"deviceId": 103, "deviceType": 18, "ip": "198.18.3.3", "host": "many"},
        {"deviceId": 104, "deviceType": 1, "ip": "198.18.3.4", "host": "many",
         "faults": {"hostile": "short"}},
        {"deviceId": 105, "deviceType": 1, "ip": "198.18.3.5", "host": "many",
         "faults": {"hostile": "oversized"}},
        {"deviceId": 106, "deviceType": 1, "ip": "198.18.3.6", "host": "many",
         "faults": {"hostile": "wrongCommand"}},
        {"deviceId": 107, "deviceType": 1, "ip": "198.18.3.7", "host": "many",
         "faults": {"hostile": "length989"}},
        {"deviceId": 108, "deviceType": 3, "ip": "198.18.3.8", "host": "many",
         "faults": {"delayMs": 2500}},
        {"deviceId": 109, "deviceType": 3, "ip": "198.18.3.8", "host": "many"}]})");
    const auto entries = Search();
    std::vector<std::uint32_t> ids;
    for (const SearchEntry& e : entries)
        ids.push_back(e.deviceId);
    // Sorted since the order of arrival differs from that of the site: 108 answers 2500 ms late,
    // after 109. Missing from the list are 102 and 103 with the device types 0 and 18, just
    // outside the 1 to 17 found in the test above, and 104 to 107 with their malformed replies.
    std::sort(ids.begin(), ids.end());
    // Two entries for the terminal that answered twice; two terminals share 198.18.3.8.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{101, 101, 108, 109}));
    const SearchEntry* shared = Find(entries, 109);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(FormatIpv4(shared->address), "198.18.3.8");
}

TEST_F(DiscoveryNet, ConfigurationReadAndWriteReachADeviceInAnotherSubnet) {
    constexpr std::uint32_t kId = 0x20030001;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20030001", "deviceType": 1, "ip": "198.19.5.5",
         "mask": "255.255.255.0", "gateway": "198.19.5.254", "port": 1470,
         "serverIp": "198.18.0.1", "serverPort": 7005, "serverMode": true}]})");
    NetworkRecord108 read;
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, kId, read), kLinkOk);
    EXPECT_EQ(read.Gateway(), "198.19.5.254");
    EXPECT_EQ(read.SubnetMask(), "255.255.255.0");
    EXPECT_EQ(read.ServerAddress(), "198.18.0.1");
    EXPECT_EQ(read.TcpPort(), 1470);
    EXPECT_EQ(read.ServerPort(), 7005);
    EXPECT_EQ(read.ServerMode(), 1);
    EXPECT_EQ(read.Dhcp(), 0);
    // What the terminal holds is exactly what was read.
    auto state = bed_->State(kId);
    // Fatal, as the state is dereferenced on the next line.
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["networkRecord"], Hex(read.Bytes()));

    // Only the DHCP flag changes: the stored record differs in byte 1 alone.
    NetworkRecord108 changed = read;
    changed.SetDhcp(1);
    ASSERT_EQ(WriteNetConfigDiscovery(socket_, kId, changed), kLinkOk);
    state = bed_->State(kId);
    ASSERT_TRUE(state);
    // Taken from the terminal itself and not by another read, so that an error made alike in
    // writing and reading cannot hide.
    const auto stored = StoredRecord(kId);
    ASSERT_EQ(stored.size(), 108u);
    for (std::size_t i = 0; i < 108; ++i)
        EXPECT_EQ(stored[i], i == 1 ? 1 : read.Bytes()[i]) << "byte " << i;

    // Every field the tool writes, and a later read returns them with the other bytes kept.
    changed.SetIpAddress("198.19.5.6");
    // These changes build on the record already written, so the DHCP flag stays 1 in this second
    // write.
    changed.SetGateway("198.19.5.1");
    changed.SetSubnetMask("255.255.0.0");
    changed.SetServerAddress("198.18.0.9");
    changed.SetServerMode(0);
    changed.SetTcpPort(4370);
    changed.SetServerPort(8000);
    ASSERT_EQ(WriteNetConfigDiscovery(socket_, kId, changed), kLinkOk);
    NetworkRecord108 again;
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, kId, again), kLinkOk);
    EXPECT_EQ(again, changed);
    EXPECT_EQ(again.IpAddress(), "198.19.5.6");
    // Compared with the first read and not with changed: if a setter had spilled over into one of
    // these bytes, the comparison with changed above would still hold, but this one would fail.
    for (std::size_t i : {2, 3, 72, 90, 107})
        EXPECT_EQ(again.Bytes()[i], read.Bytes()[i]) << "byte " << i;
}

TEST_F(DiscoveryNet, ConfigurationReadGetsNoReplyFromBadOrAbsentTerminals) {
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": 201, "ip": "198.18.4.1", "host": "bad", "faults": {"hostile": "short"}},
        {"deviceId": 202, "ip": "198.18.4.2", "host": "bad", "faults": {"hostile": "oversized"}},
        {"deviceId": 203, "ip": "198.18.4.3", "host": "bad",
         "faults": {"hostile": "wrongCommand"}},
        {"deviceId": 204, "ip": "198.18.4.4", "host": "bad", "faults": {"hostile": "length989"}},
        {"deviceId": 205, "ip": "198.18.4.5", "host": "bad", "faults": {"dropNth": 1}}]})");
    // 205 gets the request but its first reply is dropped, and 299 is not on the site at all. To
    // the PC both look the same as a malformed reply.
    const struct {
        std::uint32_t id;
        const char* why;
    } rows[] = {{201, "short"},      {202, "oversized"},  {203, "wrong command"},
                {204, "length 989"}, {205, "reply lost"}, {299, "no such terminal"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        NetworkRecord108 record;
        const auto start = Clock::now();
        EXPECT_EQ(ReadNetConfigDiscovery(socket_, row.id, record), kDiscoveryNoReply);
        const auto took = Clock::now() - start;
        // A bad reply must not end the wait early, since the right one might still follow it. The
        // read goes on listening for at least 3 s, which makes this test last 18 s or more for its
        // six rows.
        EXPECT_GE(took, 3s);
    }
}

TEST_F(DiscoveryNet, ASecondReplyOfOneTerminalIsNotTakenForTheNext) {
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": 301, "ip": "198.18.5.1", "port": 1111, "faults": {"answerTwice": true}},
        {"deviceId": 302, "ip": "198.18.5.2", "port": 2222}]})");
    NetworkRecord108 first, second;
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, 301, first), kLinkOk);
    // Without this wait the second read could start before the duplicate had arrived, and the test
    // might pass without meeting it. If the duplicate were taken for the answer of 302, its port
    // would read 1111 and not 2222.
    ASSERT_TRUE(WaitForFd(socket_.Fd(), POLLIN)); // the duplicate is waiting in the socket
    ASSERT_EQ(ReadNetConfigDiscovery(socket_, 302, second), kLinkOk);
    EXPECT_EQ(first.TcpPort(), 1111);
    EXPECT_EQ(second.TcpPort(), 2222);
}

TEST_F(DiscoveryNet, ConcurrentExchangesNeverTakeEachOthersReplies) {
    // Both terminals answer by broadcast, so each exchange hears the other's replies too; 402
    // answers while the exchange with 401 still waits. 401's reply to the write is lost.
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": 401, "ip": "198.18.6.1", "port": 1111,
         "faults": {"broadcastReplies": true, "delayMs": 600, "dropNth": 2}},
        {"deviceId": 402, "ip": "198.18.6.2", "port": 2222,
         "faults": {"broadcastReplies": true, "delayMs": 150}}]})");
    // A socket for each exchange, on the wildcard address to hear the broadcasts; it sends
    // its own broadcasts by the PC's default route, as on most PCs.
    ASSERT_EQ(RunCommand("ip -n " + bed_->PcNamespace() + " route add default dev eth0"), 0);
    // Each exchange has its own socket, but both are bound to the same port on the wildcard
    // address. A broadcast is delivered to both of them, which is how each exchange comes to hear
    // the other's replies.
    UdpSocket first, second;
    ASSERT_EQ(OpenUdpSocket("0.0.0.0", kTerminalUdpPort, first), kLinkOk);
    ASSERT_EQ(OpenUdpSocket("0.0.0.0", kTerminalUdpPort, second), kLinkOk);
    // Runs a on the calling thread and b on a second one, and returns both results. rb is read
    // only after join(), so the threads never touch it at the same time. The start value -1 stands
    // until an exchange has returned.
    auto together = [](const std::function<int()>& a, const std::function<int()>& b) {
        int ra = -1, rb = -1;
        std::thread other([&] { rb = b(); });
        ra = a();
        other.join();
        return std::pair{ra, rb};
    };

    NetworkRecord108 one, two;
    // 402 answers after 150 ms and 401 after 600 ms, so the first reply that the exchange with 401
    // hears is the wrong one. Had it been accepted, one would hold port 2222.
    const auto [readOne, readTwo] =
        together([&] { return ReadNetConfigDiscovery(first, 401, one); },
                 [&] { return ReadNetConfigDiscovery(second, 402, two); });
    ASSERT_EQ(readOne, kLinkOk);
    ASSERT_EQ(readTwo, kLinkOk);
    EXPECT_EQ(one.TcpPort(), 1111);
    EXPECT_EQ(two.TcpPort(), 2222);

    // New ports, different from each other and from the old ones, so that the stored records show
    // whose write reached which terminal.
    one.SetTcpPort(1112);
    two.SetTcpPort(2223);
    const auto [wroteOne, wroteTwo] =
        together([&] { return WriteNetConfigDiscovery(first, 401, one); },
                 [&] { return WriteNetConfigDiscovery(second, 402, two); });
    // 402's reply is not 401's: the write to 401 got none.
    EXPECT_EQ(wroteOne, kDiscoveryNoReply);
    // The same broadcast that must not satisfy the write to 401 is the proper answer here.
    EXPECT_EQ(wroteTwo, kLinkOk);
    // Each terminal holds its own record.
    for (const auto& [id, port] : {std::pair{401u, 1112}, std::pair{402u, 2223}}) {
        // Only the reply of 401 was lost, not the request: it holds port 1112 although its write
        // was reported as unanswered. No reply therefore does not mean that nothing was written.
        const Bytes stored = StoredRecord(id);
        // Must hold before the next line, which views the data as a span of exactly 108 bytes;
        // with fewer it would reach past the end of the vector.
        ASSERT_EQ(stored.size(), NetworkRecord108::kSize) << id;
        EXPECT_EQ(NetworkRecord108::Decode(std::span<const std::uint8_t, 108>(stored.data(), 108))
                      .TcpPort(),
                  port)
            << id;
    }
}

} // namespace
} // namespace orvane

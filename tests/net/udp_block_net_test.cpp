// The sealed block exchange end to end, watched on the wire by a tshark capture of the PC's
// bridge port: sequence numbering, chunk sizes and broadcast addressing as they travelled.

#include <gtest/gtest.h>

#include <chrono>

#include "bed_test.h"
#include "core/ipv4_text.h"
#include "link/frame/cipher.h"
#include "link/host/link_context.h"
#include "link/udp/udp_transport.h"
#include "support/openssl_tool.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPcAddress = "198.18.0.1";
constexpr std::uint16_t kBlock = 80;

std::uint32_t Ip(const char* text) {
    return *ParseIpv4(text);
}

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    return test::Pattern(n, seed, 13);
}

class BlockNet : public BedTest {
protected:
    // Brings the bed up and enters its PC namespace with a socket on the PC address.
    void Start(const std::string& site) {
        ASSERT_NO_FATAL_FAILURE(BedTest::Start(site));
        ASSERT_EQ(OpenUdpSocket(kPcAddress, kTerminalUdpPort, socket_), kLinkOk);
    }

    void TearDown() override {
        socket_.Close();
        DestroyLinkContext(); // the routes of a test go with its namespace
        BedTest::TearDown();
    }

    // Starts a capture of the PC's port on the bridge.
    using BedTest::CapturePc;
    std::unique_ptr<Capture> CapturePc() { return CapturePc("udp port 51210"); }

    UdpSocket socket_;
};

TEST_F(BlockNet, TwoChunkWriteCarriesSequenceZeroToSixOnTheWire) {
    constexpr std::uint32_t kId = 0x20040001;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20040001", "deviceType": 1, "ip": "198.18.1.10"}]})");
    const Bytes data = Pattern(1500, 7); // 928 + 572
    auto capture = CapturePc();
    ASSERT_EQ(WriteBlockUdp(socket_, Ip("198.18.1.10"), kId, kBlock, data), kLinkOk);
    const auto wire = capture->Stop();

    const struct {
        const char* from;
        const char* to;
        std::uint32_t chunkLength; // from the decrypted header block
    } expected[] = {
        {"198.18.0.1", "198.18.1.10", 0},   // 0 announcement
        {"198.18.1.10", "198.18.0.1", 0},   // 1 terminal's reply
        {"198.18.0.1", "198.18.1.10", 928}, // 2 first chunk
        {"198.18.1.10", "198.18.0.1", 0},   // 3 its acknowledgement
        {"198.18.0.1", "198.18.1.10", 572}, // 4 second chunk
        {"198.18.1.10", "198.18.0.1", 0},   // 5 its acknowledgement
        {"198.18.1.10", "198.18.0.1", 0},   // 6 terminal's reply
    };
    ASSERT_EQ(wire.size(), std::size(expected));
    const LinkKey& key = EnsureLinkKeys().udp;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        SCOPED_TRACE("datagram " + std::to_string(i));
        const WireDatagram& d = wire[i];
        EXPECT_EQ(d.source, expected[i].from);
        EXPECT_EQ(d.destination, expected[i].to);
        ASSERT_EQ(d.payload.size(), kSealedDatagramSize);
        EXPECT_EQ(Bytes(d.payload.begin(), d.payload.begin() + 4), Bytes({'{', '{', '<', '<'}));
        EXPECT_EQ(Get32(d.payload, 4), kId);
        EXPECT_EQ(d.payload[8], 1); // flags
        EXPECT_EQ(Get16(d.payload, 9), i);
        // Header bytes 16..31 are one AES block: the openssl command opens it.
        const Bytes block(d.payload.begin() + 16, d.payload.begin() + 32);
        const Bytes plain = OpensslAesCbc(Hex(key.key), Hex(key.iv), block, true);
        ASSERT_EQ(plain.size(), 16u);
        EXPECT_EQ(Get32(plain, 0), expected[i].chunkLength);
        EXPECT_EQ(Get16(plain, 4), kCmdWriteBlockUdp);
        const bool fromPc = d.source == std::string(kPcAddress);
        EXPECT_EQ(Get32(plain, 8), fromPc ? data.size() : 0u); // value: the length written
    }
    EXPECT_EQ(StoredBlock(kId, kBlock), data);

    // And the block reads back as written.
    Bytes room(16384);
    std::size_t length = 0;
    ASSERT_EQ(ReadBlockUdp(socket_, Ip("198.18.1.10"), kId, kBlock, room, length), kLinkOk);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + length), data);
}

TEST_F(BlockNet, StrayDatagramFromAnotherAddressBeforeEachReplyIsIgnored) {
    // Before each sealed datagram of the terminal at .20, its neighbour on the same host at .21
    // sends the PC a short stray datagram.
    constexpr std::uint32_t kId = 0x20040003;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20040003", "ip": "198.18.1.20", "host": "pair",
         "faults": {"strayFrom": "198.18.1.21"}},
        {"deviceId": "0x20040004", "ip": "198.18.1.21", "host": "pair"}]})");
    auto capture = CapturePc();
    const Bytes data = Pattern(1500, 5);
    ASSERT_EQ(WriteBlockUdp(socket_, Ip("198.18.1.20"), kId, kBlock, data), kLinkOk);
    Bytes room(16384);
    std::size_t length = 0;
    ASSERT_EQ(ReadBlockUdp(socket_, Ip("198.18.1.20"), kId, kBlock, room, length), kLinkOk);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + length), data);
    const auto wire = capture->Stop();

    // Each of the terminal's datagrams came right after a stray one from its neighbour.
    std::size_t strays = 0;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i].source != std::string("198.18.1.20"))
            continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(wire[i - 1].source, "198.18.1.21");
        EXPECT_EQ(wire[i - 1].payload.size(), 64u);
        ++strays;
    }
    // Write: the announcement's reply, 2 acknowledgements, the final reply; read: 2 chunks.
    EXPECT_EQ(strays, 6u);
}

TEST_F(BlockNet, LinkLocalTerminalIsReachedByBroadcastThroughTheAddedRoute) {
    constexpr std::uint32_t kId = 0x20040002;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20040002", "deviceType": 1, "ip": "169.254.10.1"}]})");
    // Listing the adapters adds the link-local route through the PC's adapter.
    std::vector<Adapter> adapters;
    ASSERT_EQ(ListAdapters(GetLinkContext(), adapters), kLinkOk);
    EXPECT_EQ(GetLinkContext().changedRouteCount, 1);
    EXPECT_EQ(InterfaceAddresses(adapters), std::vector<std::string>{kPcAddress});
    std::string routes;
    RunCommand("ip route show 169.254.0.0/16", &routes);
    EXPECT_NE(routes.find("169.254.0.0/16 dev eth0"), std::string::npos) << routes;
    EXPECT_NE(routes.find("src 198.18.0.1"), std::string::npos) << routes;
    EXPECT_NE(routes.find("metric 30"), std::string::npos) << routes;

    const Bytes original = StoredBlock(kId, kBlock);
    ASSERT_EQ(original.size(), 12288u);
    auto capture = CapturePc();
    Bytes room(16384);
    std::size_t length = 0;
    ASSERT_EQ(ReadBlockUdp(socket_, Ip("169.254.10.1"), kId, kBlock, room, length), kLinkOk);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + length), original);
    const Bytes data = Pattern(2000, 9);
    ASSERT_EQ(WriteBlockUdp(socket_, Ip("169.254.10.1"), kId, kBlock, data), kLinkOk);
    EXPECT_EQ(StoredBlock(kId, kBlock), data);
    const auto wire = capture->Stop();

    // Request, acknowledgements and data all went out as broadcasts; the terminal answered
    // from its own address.
    std::size_t fromPc = 0;
    for (const WireDatagram& d : wire) {
        if (d.source == kPcAddress) {
            ++fromPc;
            EXPECT_EQ(d.destination, "255.255.255.255");
        } else {
            EXPECT_EQ(d.source, "169.254.10.1");
            EXPECT_EQ(d.destination, kPcAddress);
        }
    }
    // Read: the request and an acknowledgement for each of the 14 chunks; write: the
    // announcement and 3 chunks. The terminal sent as many.
    EXPECT_EQ(fromPc, 1u + 14u + 1u + 3u);
    EXPECT_EQ(wire.size(), 2 * fromPc);

    DestroyLinkContext();
    routes.clear();
    RunCommand("ip route show 169.254.0.0/16", &routes);
    EXPECT_EQ(routes, "");
}

// Every kind of bad reply gives its result within its window.
TEST_F(BlockNet, BadRepliesGiveTheirResults) {
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": 401, "ip": "198.18.6.1", "host": "bad", "faults": {"hostile": "short"}},
        {"deviceId": 402, "ip": "198.18.6.2", "host": "bad", "faults": {"hostile": "oversized"}},
        {"deviceId": 403, "ip": "198.18.6.3", "host": "bad",
         "faults": {"hostile": "wrongCommand"}},
        {"deviceId": 404, "ip": "198.18.6.4", "host": "bad",
         "faults": {"hostile": "wrongSequence"}},
        {"deviceId": 405, "ip": "198.18.6.5", "host": "bad",
         "faults": {"hostile": "endlessChunks"}},
        {"deviceId": 406, "ip": "198.18.6.6", "host": "bad", "faults": {"hostile": "length989"}},
        {"deviceId": 407, "ip": "198.18.6.7", "host": "bad", "faults": {"badChecksum": true}},
        {"deviceId": 408, "ip": "169.254.10.1", "host": "bad",
         "faults": {"hostile": "wrongSequence"}},
        {"deviceId": 409, "ip": "198.18.6.9", "host": "bad", "faults": {"dropNth": 2}},
        {"deviceId": 410, "ip": "198.18.6.10", "host": "bad", "faults": {"delayMs": 1500},
         "blocks": {"80": {"generate": 2000}}},
        {"deviceId": 411, "ip": "198.18.6.11", "host": "bad", "faults": {"answerTwice": true}},
        {"deviceId": 412, "ip": "198.18.6.12", "host": "bad"}]})");
    enum Op { Read, Write };
    const struct {
        const char* what;
        std::uint32_t id;
        const char* address;
        Op op;
        int expected;
    } rows[] = {
        {"short datagram", 401, "198.18.6.1", Read, kErrUdpNoReply},
        {"oversized datagram", 402, "198.18.6.2", Read, kErrUdpNoReply},
        {"wrong command", 403, "198.18.6.3", Read, kErrUdpNoReply},
        {"stale sequence, plain", 404, "198.18.6.4", Read, kErrBadFrame},
        {"endless chunk count", 405, "198.18.6.5", Read, kErrBadFrame},
        {"length 989", 406, "198.18.6.6", Read, kErrBadFrame},
        {"bad checksum", 407, "198.18.6.7", Read, kErrChecksum},
        {"stale sequence, broadcast", 408, "169.254.10.1", Read, kErrUdpNoReply},
        {"first acknowledgement lost", 409, "198.18.6.9", Write, kErrUdpNoAck},
        {"slow terminal", 410, "198.18.6.10", Read, kLinkOk},
        {"every datagram twice", 411, "198.18.6.11", Write, kLinkOk},
        {"every datagram twice", 411, "198.18.6.11", Read, kLinkOk},
        {"reply from the wrong address", 412, "198.18.6.11", Read, kErrUdpNoReply},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        int r;
        if (row.op == Read) {
            Bytes room(16384);
            std::size_t length = 0;
            r = ReadBlockUdp(socket_, Ip(row.address), row.id, kBlock, room, length);
        } else {
            r = WriteBlockUdp(socket_, Ip(row.address), row.id, kBlock, Pattern(3000, 1));
        }
        EXPECT_EQ(r, row.expected);
    }
}

} // namespace
} // namespace orvane

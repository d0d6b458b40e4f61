// The discovery exchange against a fake terminal on 127.0.0.1: the request frames byte by
// byte, which replies the search accepts, the network record read and write, and the socket
// set-up.

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/ipv4_text.h"
#include "link/udp/discovery.h"
#include "support/event_wait.h"
#include "udp_test_peer.h"

namespace orvane {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDevice = 0x20010203;

// Frames a payload as a terminal would. The id defaults to the device the tests ask for; passing
// kDevice + 1 makes the reply come from another terminal.
Bytes DiscoveryReply(std::uint16_t command, std::span<const std::uint8_t> payload,
                     std::uint32_t from = kDevice) {
    const auto frame = BuildDiscoveryFrame(command, from, 0, 0, payload);
    return {frame.begin(), frame.end()};
}

// Builds a search reply that is valid unless the caller picks a bad type. The id tells the replies
// apart in the results, and the port tells apart two replies with the same id.
Bytes SearchPayload(std::uint32_t id, std::uint16_t type, std::uint16_t port = 1470) {
    Bytes p(kSearchReplySize, 0xEE); // bytes the tool does not interpret stay noise
    StoreLe32(&p[0], id);
    StoreLe16(&p[4], type);
    p[6] = 1; // DHCP
    p[7] = 0; // server mode
    StoreLe16(&p[24], port);
    // The parsed address is turned into its wire value before it is stored; the search test
    // formats the received address back to the same text.
    StoreLe32(&p[28], Ipv4ToWireValue(*ParseIpv4("198.18.0.1")));
    return p;
}

// Changes only the length field at offset 20, so the frame claims a payload length that its real
// payload does not have. The frame is taken by value, and the caller's copy stays as it was.
Bytes WithLength(Bytes frame, std::uint32_t length) {
    StoreLe32(&frame[20], length);
    return frame;
}

// ---- Search ----

TEST(SearchSubnet, SendsOneSearchFrameAndKeepsOnlyValidReplies) {
    // The peer answers one request with ten replies, of which three may be kept: id 1, id 4 and id
    // 1 again. Types 1 and 17 are accepted while 0 and 18 are not, which pins both ends of the
    // range.
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    peer.Run([](FakePeer& p) {
        const auto request = p.Receive();
        ASSERT_TRUE(request);
        // The whole request, byte for byte: only the named fields are set.
        Bytes expected(kDiscoveryFrameSize, 0);
        std::copy(kStartCode.begin(), kStartCode.end(), expected.begin());
        StoreLe16(&expected[18], 1);      // search marker
        StoreLe16(&expected[26], 0x1000); // command
        EXPECT_EQ(request->bytes, expected);
        const auto& to = request->from;
        p.Send(to, DiscoveryReply(0x1000, SearchPayload(1, 1)));
        p.Send(to, DiscoveryReply(0x1000, SearchPayload(2, 0)));  // type 0
        p.Send(to, DiscoveryReply(0x1000, SearchPayload(3, 18))); // type 18
        p.Send(to, DiscoveryReply(0x1000, SearchPayload(4, 17)));
        p.Send(to, DiscoveryReply(0x1001, SearchPayload(5, 1))); // another command
        // One byte less than the smallest accepted payload.
        Bytes shortPayload = SearchPayload(6, 1);
        shortPayload.resize(kSearchReplySize - 1);
        p.Send(to, DiscoveryReply(0x1000, shortPayload));
        // 989 is one more than the 988 that a write request carries in this field.
        p.Send(to, WithLength(DiscoveryReply(0x1000, SearchPayload(7, 1)), 989));
        // The front of this datagram is a valid reply, so only its size of 1500 bytes can be the
        // reason to refuse it.
        Bytes oversized = DiscoveryReply(0x1000, SearchPayload(8, 1));
        oversized.resize(1500, 0);
        p.Send(to, oversized);
        Bytes cut = DiscoveryReply(0x1000, SearchPayload(9, 1));
        cut.resize(kDiscoveryHeaderSize + 10); // shorter than its length says
        p.Send(to, cut);
        // Replies are not merged by id: a repeated terminal gets a second entry. Port 4000 proves
        // that the third entry is this reply and not a copy of the first.
        p.Send(to, DiscoveryReply(0x1000, SearchPayload(1, 1, 4000))); // the first one again
    });
    SearchResults results;
    IPPacket packet;
    Ipv4Endpoint sender;
    EXPECT_EQ(SearchSubnet(client, packet, sender, results), kLinkOk);
    peer.Join();
    // The count is asserted first, since the loop below reads three entries.
    ASSERT_EQ(results.count, 3u);
    const std::uint32_t ids[] = {1, 4, 1};
    const std::uint16_t types[] = {1, 17, 1};
    const std::uint16_t ports[] = {1470, 1470, 4000};
    for (std::size_t i = 0; i < 3; ++i) {
        const SearchEntry& e = results.entries[i];
        EXPECT_EQ(e.deviceId, ids[i]);
        EXPECT_EQ(e.deviceType, types[i]);
        EXPECT_EQ(e.port, ports[i]);
        EXPECT_EQ(e.address, Loopback());
        EXPECT_EQ(e.dhcp, 1);
        EXPECT_EQ(e.useServer, 0);
        EXPECT_EQ(FormatIpv4(e.serverAddress), "198.18.0.1");
    }
    // The window is 5 whole seconds, whatever came in it.
    EXPECT_GE(clock.Elapsed(), 5s);
    EXPECT_LT(clock.Elapsed(), 6s);
}

// 520 replies are 8 more than the results can hold. The surplus is dropped without an error, and
// the entries kept are the first ones in order of arrival: the last place, index 511, holds id
// 512.
TEST(SearchSubnet, StoresAtMost512Entries) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    peer.Run([](FakePeer& p) {
        const auto request = p.Receive();
        ASSERT_TRUE(request);
        for (std::uint32_t id = 1; id <= 520; ++id)
            p.Send(request->from, DiscoveryReply(0x1000, SearchPayload(id, 1)));
    });
    SearchResults results;
    IPPacket packet;
    Ipv4Endpoint sender;
    EXPECT_EQ(SearchSubnet(client, packet, sender, results), kLinkOk);
    peer.Join();
    ASSERT_EQ(results.count, kMaxSearchResults);
    EXPECT_EQ(results.entries[511].deviceId, 512u);
}

// ---- Network record read and write ----

NetworkRecord108 SampleRecord() {
    // Each byte starts with its own value, 0x80 up to 0xEB, before the known fields are set. Bytes
    // that no setter touches therefore stay recognisable, and a record that loses or moves one of
    // them no longer compares equal.
    std::array<std::uint8_t, 108> raw;
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint8_t>(0x80 + i);
    NetworkRecord108 r = NetworkRecord108::Decode(raw);
    r.SetServerMode(1);
    r.SetDhcp(0);
    r.SetIpAddress("198.18.1.10");
    r.SetGateway("198.18.0.254");
    r.SetSubnetMask("255.255.0.0");
    r.SetServerAddress("198.18.0.1");
    r.SetTcpPort(1470);
    r.SetServerPort(7005);
    return r;
}

// Wraps the record as the terminal does: four 32-bit values, then the 108 record bytes at offset
// 16, 124 bytes in all. The second value, 116, equals the bytes that follow the first two values:
// 4 + 4 + 108.
Bytes Envelope(const NetworkRecord108& r, std::size_t payloadLength = 124) {
    // The buffer is never smaller than 124 bytes, because Encode writes the whole record. The cut
    // comes afterwards: a length of 60 leaves the 16 leading bytes and 44 bytes of the record.
    Bytes p(std::max<std::size_t>(payloadLength, 124), 0);
    StoreLe32(&p[0], 4);
    StoreLe32(&p[4], 116);
    StoreLe32(&p[8], 4);
    StoreLe32(&p[12], 108);
    r.Encode(std::span(p).subspan<16, 108>());
    p.resize(payloadLength);
    return p;
}

struct ReadCase {
    // Also becomes the test's name suffix, so it must be unique and hold only characters that
    // GoogleTest allows in names.
    const char* name;
    std::vector<Bytes> replies; // sent in answer to the request, in this order
    int expected;
};

class ReadNetConfigTest : public ::testing::TestWithParam<ReadCase> {};

// A reply that does not fit is skipped and the read keeps waiting; it does not end the exchange
// with an error. Success must come within a second of the test clock, while a read that finds
// nothing fitting lasts its full 3 seconds.
TEST_P(ReadNetConfigTest, TakesTheFirstReplyThatHoldsTheRecord) {
    const ReadCase& c = GetParam();
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    peer.Run([&](FakePeer& p) {
        const auto request = p.Receive();
        ASSERT_TRUE(request);
        // The expected request is laid out by hand instead of with BuildDiscoveryFrame, so an
        // error in that builder cannot hide. Everything not set here must be zero.
        Bytes expected(kDiscoveryFrameSize, 0);
        std::copy(kStartCode.begin(), kStartCode.end(), expected.begin());
        StoreLe32(&expected[8], kDevice);
        StoreLe16(&expected[26], 0x1001);
        StoreLe32(&expected[32], 4); // item code
        EXPECT_EQ(request->bytes, expected);
        for (const Bytes& reply : c.replies)
            p.Send(request->from, reply);
    });
    NetworkRecord108 record;
    const int r = ReadNetConfigDiscovery(client, kDevice, record);
    peer.Join();
    EXPECT_EQ(r, c.expected);
    if (r == kLinkOk) {
        EXPECT_EQ(record, SampleRecord());
        EXPECT_LT(clock.Elapsed(), 1s);
    } else {
        EXPECT_GE(clock.Elapsed(), 3s);
        EXPECT_LT(clock.Elapsed(), 4s);
    }
}

// Unfit replies are sent alone, where the read must time out, and two kinds are also sent ahead of
// a good one, where it must still succeed.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadNetConfigTest,
    ::testing::Values(
        ReadCase{"Whole", {DiscoveryReply(0x1001, Envelope(SampleRecord()))}, kLinkOk},
        ReadCase{"None", {}, kDiscoveryNoReply},
        ReadCase{"EmptyPayloadIgnored", {DiscoveryReply(0x1001, {})}, kDiscoveryNoReply},
        ReadCase{"RecordCutShortIgnored",
                 {DiscoveryReply(0x1001, Envelope(SampleRecord(), 60))},
                 kDiscoveryNoReply},
        ReadCase{"OtherCommandIgnored",
                 {DiscoveryReply(0x1000, Envelope(SampleRecord()))},
                 kDiscoveryNoReply},
        ReadCase{"IgnoredThenWhole",
                 {DiscoveryReply(0x1001, {}), DiscoveryReply(0x1001, Envelope(SampleRecord()))},
                 kLinkOk},
        // Another terminal's reply belongs to another exchange on the segment.
        ReadCase{"OtherTerminalIgnored",
                 {DiscoveryReply(0x1001, Envelope(SampleRecord()), kDevice + 1)},
                 kDiscoveryNoReply},
        ReadCase{"OtherTerminalThenOwn",
                 {DiscoveryReply(0x1001, Envelope(SampleRecord()), kDevice + 1),
                  DiscoveryReply(0x1001, Envelope(SampleRecord()))},
                 kLinkOk}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadNetConfigDiscovery, ALateReplyToAnEarlierReadIsNotTaken) {
    // A terminal that answered an earlier read twice leaves a reply in the socket; the next
    // read, for another terminal, must not take it as that terminal's record.
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    // The late reply carries the same device id and command as the right one, so neither can tell
    // them apart. Only port 9999 against 1470 shows which of the two was taken.
    NetworkRecord108 other = SampleRecord();
    other.SetTcpPort(9999);
    // The late reply goes out before any request has shown the peer where the client is, so the
    // client's port is asked from the socket itself.
    sockaddr_in self{};
    socklen_t len = sizeof self;
    getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&self), &len);
    peer.Run([&](FakePeer& p) {
        p.Send({Loopback(), ntohs(self.sin_port)}, DiscoveryReply(0x1001, Envelope(other)));
        const auto request = p.Receive();
        ASSERT_TRUE(request);
        p.Send(request->from, DiscoveryReply(0x1001, Envelope(SampleRecord())));
    });
    ASSERT_TRUE(test::WaitForFd(client.Fd(), POLLIN)); // the late reply is queued first
    NetworkRecord108 record;
    EXPECT_EQ(ReadNetConfigDiscovery(client, kDevice, record), kLinkOk);
    peer.Join();
    EXPECT_EQ(record.TcpPort(), 1470);
}

// The length field says 988 although the envelope has only 124 bytes; the rest of the payload is
// sent as zeros. A reply with the right command and an empty payload is enough to confirm the
// write.
TEST(WriteNetConfigDiscovery, SendsTheRecordInItsEnvelopeAndAcceptsTheTerminalsReply) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    // Filled by the peer's function, so it is compared only after Join.
    Bytes seen;
    peer.Run([&](FakePeer& p) {
        const auto request = p.Receive();
        ASSERT_TRUE(request);
        seen = request->bytes;
        p.Send(request->from, DiscoveryReply(0x1002, {}));
    });
    EXPECT_EQ(WriteNetConfigDiscovery(client, kDevice, SampleRecord()), kLinkOk);
    peer.Join();
    Bytes expected(kDiscoveryFrameSize, 0);
    std::copy(kStartCode.begin(), kStartCode.end(), expected.begin());
    StoreLe32(&expected[8], kDevice);
    StoreLe32(&expected[20], 988);
    StoreLe16(&expected[26], 0x1002);
    const Bytes envelope = Envelope(SampleRecord());
    std::copy(envelope.begin(), envelope.end(), expected.begin() + kDiscoveryHeaderSize);
    EXPECT_EQ(seen, expected);
}

// The request heard back has the write command and the right device id, so matching those two is
// not enough to accept a frame as the answer. In both rounds the write must wait out its 2 seconds
// and report no reply.
TEST(WriteNetConfigDiscovery, AnotherTerminalsReplyOrTheRequestHeardBackIsNoReply) {
    // Each round has its own peer, clock and socket, so the elapsed time starts from zero and no
    // datagram is left over from the round before.
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "the request heard back" : "another terminal's reply");
        FakePeer peer;
        VirtualClock clock(peer.Done());
        UdpSocket client = ClientFor(peer, clock);
        peer.Run([&](FakePeer& p) {
            const auto request = p.Receive();
            ASSERT_TRUE(request);
            p.Send(request->from, echo ? request->bytes : DiscoveryReply(0x1002, {}, kDevice + 1));
        });
        EXPECT_EQ(WriteNetConfigDiscovery(client, kDevice, SampleRecord()), kDiscoveryNoReply);
        peer.Join();
        EXPECT_GE(clock.Elapsed(), 2s);
    }
}

TEST(WriteNetConfigDiscovery, NoReplyGivesThreeAfterTwoSeconds) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    // The peer takes the request and stays silent, so the timeout is measured after a request that
    // did arrive.
    peer.Run([](FakePeer& p) { EXPECT_TRUE(p.Receive()); });
    EXPECT_EQ(WriteNetConfigDiscovery(client, kDevice, SampleRecord()), kDiscoveryNoReply);
    peer.Join();
    EXPECT_GE(clock.Elapsed(), 2s);
    EXPECT_LT(clock.Elapsed(), 3s);
}

// ---- The record itself ----

TEST(NetworkRecord108, ChangingOneFieldChangesOnlyItsBytes) {
    const NetworkRecord108 read = SampleRecord();
    struct Row {
        const char* field;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(NetworkRecord108&);
        std::vector<std::size_t> bytes; // offsets allowed to differ
    };
    // Gives the offsets from the first up to but not including the last: range(20, 36) is the 16
    // bytes of the gateway text.
    auto range = [](std::size_t from, std::size_t to) {
        std::vector<std::size_t> v;
        for (std::size_t i = from; i < to; ++i)
            v.push_back(i);
        return v;
    };
    const Row rows[] = {
        {"dhcp", [](NetworkRecord108& r) { r.SetDhcp(1); }, {1}},
        {"server mode", [](NetworkRecord108& r) { r.SetServerMode(0); }, {0}},
        {"gateway", [](NetworkRecord108& r) { r.SetGateway("198.19.0.1"); }, range(20, 36)},
        {"tcp port", [](NetworkRecord108& r) { r.SetTcpPort(0x1234); }, {68, 69}},
        {"server port", [](NetworkRecord108& r) { r.SetServerPort(0x4321); }, {70, 71}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        NetworkRecord108 changed = read;
        row.change(changed);
        // This loop only proves that the bytes outside the field stayed the same. It would also
        // pass if a setter did nothing, so the checks after it look at written values.
        for (std::size_t i = 0; i < NetworkRecord108::kSize; ++i) {
            const bool allowed =
                std::find(row.bytes.begin(), row.bytes.end(), i) != row.bytes.end();
            if (!allowed) {
                EXPECT_EQ(changed.Bytes()[i], read.Bytes()[i]) << "byte " << i;
            }
        }
    }
    NetworkRecord108 r = read;
    r.SetDhcp(1);
    EXPECT_EQ(r.Bytes()[1], 1);
    // The port is stored low byte first: 0x1234 puts 0x34 at offset 68 and 0x12 at 69.
    r.SetTcpPort(0x1234);
    EXPECT_EQ(r.Bytes()[68], 0x34);
    EXPECT_EQ(r.Bytes()[69], 0x12);
}

TEST(NetworkRecord108, TextsAreNulTerminatedZeroFilledAndCutToFit) {
    NetworkRecord108 r = SampleRecord(); // the text fields hold longer texts first
    // The new text has 7 characters and replaces one of 12, so offsets 27 to 35 must be cleared.
    // Without the zero fill, the end of the old address would remain in the record.
    r.SetGateway("1.2.3.4");
    EXPECT_EQ(r.Gateway(), "1.2.3.4");
    for (std::size_t i = 20 + 7; i < 36; ++i)
        EXPECT_EQ(r.Bytes()[i], 0) << "byte " << i;
    // 19 characters go into a field of 16 bytes, offsets 52 to 67. The last byte is kept for the
    // NUL, so 15 characters remain.
    r.SetServerAddress("0123456789abcdefXYZ");
    EXPECT_EQ(r.ServerAddress(), "0123456789abcde"); // 15 characters and the NUL
    EXPECT_EQ(r.Bytes()[67], 0);
    // A field without a NUL is read to its end, never past it.
    std::array<std::uint8_t, 108> raw{};
    std::fill(raw.begin() + 36, raw.begin() + 52, 'x');
    // The first byte after the subnet mask field. If the read ran past the field's end, the text
    // would contain this 'y'.
    raw[52] = 'y';
    EXPECT_EQ(NetworkRecord108::Decode(raw).SubnetMask(), std::string(16, 'x'));
}

// ---- Socket set-up ----

std::uint16_t BoundPort(const UdpSocket& s, std::uint32_t* address = nullptr) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&a), &len);
    // The address is handed out in network byte order, so callers compare it with Loopback() or
    // htonl(INADDR_ANY).
    if (address)
        *address = a.sin_addr.s_addr;
    return ntohs(a.sin_port);
}

TEST(OpenUdpSocket, BindsTheLocalAddressOrFallsBackToAnyAddressOnTheSamePort) {
    // Binding port 0 lets the system choose a free port. The probe is closed before that number is
    // used again for the fixed-port cases.
    UdpSocket probe;
    ASSERT_EQ(OpenUdpSocket("127.0.0.1", 0, probe), kLinkOk);
    const std::uint16_t port = BoundPort(probe);
    probe.Close();

    UdpSocket s;
    ASSERT_EQ(OpenUdpSocket("127.0.0.1", port, s), kLinkOk);
    std::uint32_t address = 0;
    EXPECT_EQ(BoundPort(s, &address), port);
    EXPECT_EQ(address, Loopback());
    s.Close();

    // An address this machine does not have (a test range address), or no address at all.
    for (const char* local : {"198.18.250.250", "", "not an address"}) {
        SCOPED_TRACE(local);
        // Each case must succeed on the same port, so the socket of the case before has to be
        // closed first.
        ASSERT_EQ(OpenUdpSocket(local, port, s), kLinkOk);
        EXPECT_EQ(BoundPort(s, &address), port);
        EXPECT_EQ(address, htonl(INADDR_ANY));
        s.Close();
    }
}

// The holder is bound to any address without asking for reuse, so both the loopback address and
// the fallback to any address collide with it on this port. The failed open must leave the socket
// invalid.
TEST(OpenUdpSocket, PortHeldWithoutReuseGivesBindErrorAndNoSocket) {
    const Fd holder(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(bind(holder.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(holder.Get(), reinterpret_cast<sockaddr*>(&a), &len);
    UdpSocket s;
    EXPECT_EQ(OpenUdpSocket("127.0.0.1", ntohs(a.sin_port), s), kErrSocketBind);
    EXPECT_FALSE(s.Valid());
}

TEST(OpenUdpSocket, ReceiveBufferHoldsA512ReplyBurst) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the buffer can exceed the system limit only with root's rights";
    UdpSocket s;
    ASSERT_EQ(OpenUdpSocket("127.0.0.1", 0, s), kLinkOk);
    int size = 0;
    socklen_t len = sizeof size;
    getsockopt(s.Fd(), SOL_SOCKET, SO_RCVBUF, &size, &len);
    // This allows 4096 bytes for each of 512 replies, 2097152 in all. Linux reports the buffer
    // size with its own bookkeeping included, so the room per reply must be well above the size of
    // the datagram.
    EXPECT_GE(size, 512 * 4096);
}

} // namespace
} // namespace orvane

// The TCP command connection against a scripted terminal on the loopback interface: connect
// results, requests checked byte by byte with the tests' own decoder and the openssl command,
// the start-code hunt, replies in clear and encrypted, the inactivity rule, stale bytes, and a
// table of misbehaving replies, each with its result code and whether it ends by a time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "core/result_codes.h"
#include "link/frame/cipher.h"
#include "link/tcp/tcp_frames.h"
#include "link/tcp/tcp_link.h"
#include "support/counting_clock.h"
#include "support/event_wait.h"
#include "support/fake_terminal.h"
#include "support/test_link_settings.h"
#include "support/virtual_clock.h"
#include "support/wire_frames.h"

namespace orvane {
namespace {

using test::Bytes;
using test::DecodeRequest;
using test::FakeTerminal;
using test::Join;
using test::Step;
using test::WireFrame;

// How the waits of a case pass: in real time, or in a VirtualClock's time, where a wait that
// sees nothing for half a second ends at once however long it is. The cases that end by a
// time-out run in virtual time; the others must end on what arrived, with no wait running out.
constexpr bool kReal = false;
constexpr bool kVirtual = true;

class TcpTransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallTestLinkSettings(); }
    static const LinkKey& Key() { return EnsureLinkKeys().tcp; }

    static void Connect(TcpLink& link, const FakeTerminal& fake) {
        ASSERT_EQ(TcpConnect(link, "127.0.0.1", "127.0.0.1", fake.Port()), 0);
    }
};

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    return test::Pattern(n, seed, 7);
}

// A loopback port held by a socket that is bound but does not listen: connection attempts
// to it are refused, and no other socket can take the port while this one holds it.
class RefusingPort {
public:
    RefusingPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        port_ = ntohs(a.sin_port);
    }
    std::uint16_t Port() const { return port_; }

private:
    Fd socket_{::socket(AF_INET, SOCK_STREAM, 0)};
    std::uint16_t port_ = 0;
};

TEST_F(TcpTransportTest, ConnectSetsLingerZeroNoDelayAndTheLocalAddress) {
    FakeTerminal fake({});
    TcpLink link;
    // Any loopback address is local; binding to 127.0.0.2 shows the local address is used.
    ASSERT_EQ(TcpConnect(link, "127.0.0.1", "127.0.0.2", fake.Port()), 0);
    const int fd = link.socket.Get();
    linger l{};
    socklen_t len = sizeof l;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len), 0);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 0);
    int noDelay = 0;
    len = sizeof noDelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
    EXPECT_EQ(noDelay, 1);
    sockaddr_in local{};
    len = sizeof local;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len), 0);
    EXPECT_EQ(local.sin_addr.s_addr, inet_addr("127.0.0.2"));
    EXPECT_EQ(ntohs(link.peer.sin_port), fake.Port());
    TcpClose(link);
    EXPECT_FALSE(link.socket.Valid());
}

TEST_F(TcpTransportTest, ConnectFailuresGiveTheirCodes) {
    // Listens with a full queue and never accepts: the connection attempt gets no answer.
    FakeTerminal silent({}, false);
    const RefusingPort refusing;
    TcpLink filler;
    ASSERT_EQ(TcpConnect(filler, "127.0.0.1", "127.0.0.1", silent.Port()), 0);

    const struct {
        const char* what;
        const char* terminal;
        const char* local;
        std::uint16_t port;
        int expected;
        bool waitsOut; // fails when the connect wait runs out, not at once
    } rows[] = {
        {"nothing listens", "127.0.0.1", "127.0.0.1", refusing.Port(), kErrConnect, false},
        {"no answer within the limit", "127.0.0.1", "127.0.0.1", silent.Port(), kErrConnect, true},
        {"terminal address is not an address", "terminal", "127.0.0.1", 1, kErrConnect, false},
        {"local address not on this host", "127.0.0.1", "198.18.0.1", 1, kErrSocketBind, false},
        {"local address is not an address", "127.0.0.1", "local", 1, kErrSocketBind, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const test::VirtualClock clock;
        TcpLink link;
        link.clock = &clock;
        EXPECT_EQ(TcpConnect(link, row.terminal, row.local, row.port), row.expected);
        EXPECT_EQ(clock.TimeOuts() > 0, row.waitsOut);
        if (row.waitsOut) {
            EXPECT_GE(clock.Elapsed(), std::chrono::milliseconds(kConnectWaitMs));
        }
        EXPECT_FALSE(link.socket.Valid());
    }
}

TEST_F(TcpTransportTest, RequestWithoutPayloadIsFortyBytesAsDocumented) {
    FakeTerminal fake({});
    TcpLink link;
    Connect(link, fake);
    link.deviceId = 0xA1B2C3D4;
    ASSERT_EQ(SendCommand(link, 48, 16, 0x01020304), 0);
    TcpClose(link);

    const Bytes wire = fake.Received();
    ASSERT_EQ(wire.size(), 40u);
    const auto r = DecodeRequest(wire, 0, Key());
    EXPECT_TRUE(r.startCodeOk);
    EXPECT_EQ(r.deviceId, 0xA1B2C3D4u);
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.sequence, 0);
    EXPECT_EQ(r.plainHeader[11], 0); // reserved
    EXPECT_EQ(r.chunkIndex, 0);
    EXPECT_EQ(r.chunkCount, 1);
    EXPECT_EQ(r.chunkLength, 0u);
    EXPECT_EQ(r.command, 48);
    EXPECT_EQ(r.param, 16);
    EXPECT_EQ(r.value, 0x01020304u);
    EXPECT_EQ(r.extra, 0u);
    EXPECT_TRUE(r.ChecksumOk());
    EXPECT_TRUE(r.endCodeOk);
    EXPECT_EQ(r.frameSize, 40u);
}

TEST_F(TcpTransportTest, WriteOf2049BytesGoesOutAsTwoChunks) {
    const Bytes data = Pattern(2049, 3);
    const std::size_t first = 32 + 2048 + 8;
    const std::size_t second = 32 + 16 + 8;
    FakeTerminal fake({});
    TcpLink link;
    Connect(link, fake);
    link.deviceId = 77;
    ASSERT_EQ(SendCommandWithData(link, 49, 80, 2049, data), 0);
    TcpClose(link);

    const Bytes wire = fake.Received();
    ASSERT_EQ(wire.size(), first + second);
    const auto a = DecodeRequest(wire, 0, Key());
    const auto b = DecodeRequest(wire, first, Key());
    ASSERT_EQ(a.frameSize, first);
    ASSERT_EQ(b.frameSize, second);
    for (const auto* r : {&a, &b}) {
        EXPECT_TRUE(r->startCodeOk);
        EXPECT_EQ(r->deviceId, 77u);
        EXPECT_EQ(r->chunkCount, 2);
        EXPECT_EQ(r->command, 49);
        EXPECT_EQ(r->param, 80);
        EXPECT_EQ(r->value, 2049u);
        EXPECT_TRUE(r->ChecksumOk());
        EXPECT_TRUE(r->endCodeOk);
    }
    EXPECT_EQ(a.chunkIndex, 0);
    EXPECT_EQ(a.chunkLength, 2048u);
    EXPECT_EQ(b.chunkIndex, 1);
    EXPECT_EQ(b.chunkLength, 1u);
    EXPECT_EQ(Join({a.payload, b.payload}), data);
}

TEST_F(TcpTransportTest, EmptyWriteIsOneChunkOfHeaderAndTrailer) {
    FakeTerminal fake({});
    TcpLink link;
    Connect(link, fake);
    ASSERT_EQ(SendCommandWithData(link, 49, 16, 0, {}), 0);
    TcpClose(link);
    const Bytes wire = fake.Received();
    ASSERT_EQ(wire.size(), 40u);
    const auto r = DecodeRequest(wire, 0, Key());
    EXPECT_EQ(r.chunkCount, 1);
    EXPECT_TRUE(r.ChecksumOk());
}

WireFrame ShortReply(std::uint16_t command, std::uint32_t value, std::uint8_t flags = 1) {
    WireFrame f;
    f.deviceId = 5;
    f.flags = flags;
    f.command = command;
    f.value = value;
    f.extra = value + 1000;
    return f;
}

struct Outcome {
    int result = 0;
    ReplyFields reply;
    Bytes payload;
    int timeOuts = 0; // readiness waits of the receive that ran out
};

// Connects to a terminal that reads one 40-byte request and then plays `reply`; sends the
// request and runs `receive`.
Outcome Exchange(std::vector<Step> reply, bool virtualTime,
                 const std::function<int(TcpLink&, ReplyFields&, Bytes&)>& receive) {
    std::vector<Step> script = {test::ReadBytes(40)};
    script.insert(script.end(), reply.begin(), reply.end());
    FakeTerminal fake(std::move(script));
    const test::VirtualClock virtualClock;
    const test::CountingClock realClock;
    TcpLink link;
    link.clock = virtualTime ? static_cast<const Clock*>(&virtualClock) : &realClock;
    const auto timeOuts = [&] {
        return virtualTime ? virtualClock.TimeOuts() : realClock.TimeOuts();
    };
    Outcome o;
    if (TcpConnect(link, "127.0.0.1", "127.0.0.1", fake.Port()) != 0 ||
        SendCommand(link, 7, 0, 0) != 0) {
        ADD_FAILURE() << "no exchange";
        return o;
    }
    const int before = timeOuts();
    o.result = receive(link, o.reply, o.payload);
    o.timeOuts = timeOuts() - before;
    return o;
}

int ShortReceive(TcpLink& link, ReplyFields& reply, Bytes&) {
    return ReceiveShortReply(link, 7, reply);
}

TEST_F(TcpTransportTest, ShortRepliesAndTheStartCodeHunt) {
    const Bytes good = ShortReply(7, 2).Build(Key());
    const Bytes clear = ShortReply(7, 3, 0).Build(Key());
    // A reply whose start code has one opening brace too many: the hunt loses it.
    const Bytes lost = Join({{0x7B}, ShortReply(7, 1).Build(Key())});
    WireFrame badChecksum = ShortReply(7, 2);
    badChecksum.checksum = 12345;
    WireFrame badEnd = ShortReply(7, 2);
    badEnd.endCode = {0x3E, 0x3E, 0x7D, 0x00};

    const struct {
        const char* what;
        std::vector<Step> reply;
        bool virtualTime;
        int expected;
        std::uint32_t value;
    } rows[] = {
        {"plain reply", {test::SendBytes(good)}, kReal, 0, 2},
        {"header in clear", {test::SendBytes(clear)}, kReal, 0, 3},
        {"stray bytes first",
         {test::SendBytes(Join({{'x', 0, 0x7B, 0x7B, 0x3C, 'y'}, good}))},
         kReal,
         0,
         2},
        {"7B 7B 7B 3C 3C loses that start code, the next one is found",
         {test::SendBytes(Join({lost, good}))},
         kReal,
         0,
         2},
        {"reply for another command",
         {test::SendBytes(ShortReply(8, 2).Build(Key()))},
         kReal,
         kErrBadFrame,
         0},
        {"bad end code", {test::SendBytes(badEnd.Build(Key()))}, kReal, kErrBadFrame, 0},
        {"bad checksum", {test::SendBytes(badChecksum.Build(Key()))}, kReal, kErrChecksum, 0},
        {"endless stray bytes",
         {test::SendBytes(Bytes(kStartCodeHuntLimit + 100, 0x7B))},
         kReal,
         kErrBadFrame,
         0},
        {"silence", {}, kVirtual, kErrTcpTimeout, 0},
        {"start code, then silence",
         {test::SendBytes(Bytes(good.begin(), good.begin() + 20))},
         kVirtual,
         kErrTcpTimeout,
         0},
        {"start code broken off, then silence",
         {test::SendBytes({0x7B, 0x7B})},
         kVirtual,
         kErrTcpTimeout,
         0},
        {"connection closed", {test::CloseConnection()}, kReal, kErrTcpTimeout, 0},
        {"connection reset", {test::ResetConnection()}, kReal, kErrTcpReceive, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome o = Exchange(row.reply, row.virtualTime, ShortReceive);
        EXPECT_EQ(o.result, row.expected);
        EXPECT_EQ(o.timeOuts > 0, row.virtualTime) << "whether a wait ran out";
        if (row.expected == 0) {
            EXPECT_EQ(o.reply.value, row.value);
            EXPECT_EQ(o.reply.extra, row.value + 1000);
        }
    }
}

// Receives into a destination of `room` bytes (0xEE until written) with guard bytes after it:
// the payload is the destination, and nothing may be written past it.
std::function<int(TcpLink&, ReplyFields&, Bytes&)> ReplyInto(std::size_t room) {
    return [room](TcpLink& link, ReplyFields& reply, Bytes& payload) {
        test::GuardedBytes destination(room, 0xEE);
        const int r = ReceiveReply(link, destination.Room(), kFrameWaitMs, reply);
        EXPECT_TRUE(destination.GuardIntact()) << "written past the destination";
        payload = destination.Contents();
        return r;
    };
}

WireFrame Chunk(std::uint16_t index, std::uint16_t count, Bytes payload, std::uint8_t flags = 1) {
    WireFrame f;
    f.flags = flags;
    f.chunkIndex = index;
    f.chunkCount = count;
    f.command = 7;
    f.param = 0;
    f.value = 11;
    f.extra = 22;
    f.payload = std::move(payload);
    return f;
}

TEST_F(TcpTransportTest, ReplyChunksAreJoinedInClearAndEncrypted) {
    const Bytes a = Pattern(4096, 1);
    const Bytes b = Pattern(100, 9);
    WireFrame second = Chunk(1, 2, b);
    second.param = 3; // only the first chunk's status and values count
    second.value = 99;
    const Bytes twoChunks = Join({Chunk(0, 2, a).Build(Key()), second.Build(Key())});
    const Bytes clear = Chunk(0, 1, Pattern(17, 4), 0).Build(Key());
    ASSERT_EQ(clear.size(), 32u + 17 + 8); // unpadded

    Outcome o = Exchange({test::SendBytes(twoChunks)}, kReal, ReplyInto(5000));
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.reply.length, 4196u);
    EXPECT_EQ(o.reply.status, 0);
    EXPECT_EQ(o.reply.value, 11u);
    EXPECT_EQ(o.reply.extra, 22u);
    EXPECT_EQ(Bytes(o.payload.begin(), o.payload.begin() + 4196), Join({a, b}));
    EXPECT_EQ(o.payload[4196], 0xEE); // nothing written past the reply

    o = Exchange({test::SendBytes(clear)}, kReal, ReplyInto(17));
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.reply.length, 17u);
    EXPECT_EQ(o.payload, Pattern(17, 4));
}

TEST_F(TcpTransportTest, MisbehavingRepliesEndWithTheirCodes) {
    const Bytes full = Chunk(0, 1, Pattern(600, 2)).Build(Key());
    WireFrame tooLong = Chunk(0, 1, {});
    tooLong.chunkLength = 4097;
    const Bytes tooLongFrame = tooLong.Build(Key());
    const Bytes tooLongHeader(tooLongFrame.begin(), tooLongFrame.begin() + 32);
    WireFrame badChecksum = Chunk(0, 1, Pattern(40, 1));
    badChecksum.checksum = 1;
    WireFrame badEnd = Chunk(0, 1, Pattern(40, 1));
    badEnd.endCode = {'>', '>', '}', ')'};
    Bytes badStart = Chunk(0, 1, Pattern(40, 1)).Build(Key());
    badStart[3] = '(';
    const Bytes chunkOf80 = Chunk(0, 2, Pattern(80, 1)).Build(Key());
    const Bytes secondOf80 = Chunk(1, 2, Pattern(80, 2)).Build(Key());

    const struct {
        const char* what;
        std::vector<Step> reply;
        std::size_t room;
        bool virtualTime;
        int expected;
    } rows[] = {
        {"chunk announcing 4097 bytes, no payload awaited",
         {test::SendBytes(tooLongHeader)},
         8192,
         kReal,
         kErrReplyTooLong},
        {"reply larger than the destination",
         {test::SendBytes(full)},
         599,
         kReal,
         kErrReplyTooLong},
        {"chunks adding up past the destination",
         {test::SendBytes(Join({chunkOf80, secondOf80}))},
         100,
         kReal,
         kErrReplyTooLong},
        {"bad start code", {test::SendBytes(badStart)}, 100, kReal, kErrBadFrame},
        {"bad end code", {test::SendBytes(badEnd.Build(Key()))}, 100, kReal, kErrBadFrame},
        {"bad checksum", {test::SendBytes(badChecksum.Build(Key()))}, 100, kReal, kErrChecksum},
        {"silence", {}, 100, kVirtual, kErrTcpTimeout},
        {"header cut short",
         {test::SendBytes(Bytes(full.begin(), full.begin() + 20))},
         1000,
         kVirtual,
         kErrTcpTimeout},
        {"cut in the middle of the payload",
         {test::SendBytes(Bytes(full.begin(), full.begin() + 300))},
         1000,
         kVirtual,
         kErrTcpTimeout},
        {"trailer missing",
         {test::SendBytes(Bytes(full.begin(), full.end() - 8))},
         1000,
         kVirtual,
         kErrTcpTimeout},
        {"second chunk never comes", {test::SendBytes(chunkOf80)}, 1000, kVirtual, kErrTcpTimeout},
        {"closed in the middle of the payload",
         {test::SendBytes(Bytes(full.begin(), full.begin() + 300)), test::CloseConnection()},
         1000,
         kReal,
         kErrTcpTimeout},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome o = Exchange(row.reply, row.virtualTime, ReplyInto(row.room));
        EXPECT_EQ(o.result, row.expected);
        EXPECT_EQ(o.timeOuts > 0, row.virtualTime) << "whether a wait ran out";
        // Whatever came, nothing was written past the destination.
        EXPECT_EQ(o.payload.size(), row.room);
    }
}

TEST_F(TcpTransportTest, StaleBytesAreDroppedBeforeTheNextRequest) {
    // The terminal answers the first request twice; the second answer is stale by the time the
    // next request goes out and must not be taken for its reply.
    const Bytes first = ShortReply(7, 1).Build(Key());
    const Bytes stale = ShortReply(7, 99).Build(Key());
    const Bytes second = ShortReply(7, 2).Build(Key());
    FakeTerminal fake({test::ReadBytes(40), test::SendBytes(Join({first, stale})),
                       test::ReadBytes(40), test::SendBytes(second)});
    TcpLink link;
    Connect(link, fake);
    ReplyFields reply;
    ASSERT_EQ(SendCommand(link, 7, 0, 0), 0);
    ASSERT_EQ(ReceiveShortReply(link, 7, reply), 0);
    EXPECT_EQ(reply.value, 1u);
    // The stale reply has arrived completely before the next request.
    ASSERT_TRUE(test::PollUntil([&] {
        int waiting = 0;
        return ioctl(link.socket.Get(), FIONREAD, &waiting) == 0 &&
               link.ahead.Held() + static_cast<std::size_t>(waiting) >= stale.size();
    }));
    ASSERT_EQ(SendCommand(link, 7, 0, 0), 0);
    ASSERT_EQ(ReceiveShortReply(link, 7, reply), 0);
    EXPECT_EQ(reply.value, 2u);
}

TEST_F(TcpTransportTest, RepliesArrivingTogetherAreEachReceived) {
    // Unasked replies (trace results) can arrive in one segment and the terminal may close
    // right after them: the second is still there to wait for and receive, and the connection
    // counts as closed only once nothing received is left.
    const Bytes first = ShortReply(7, 1).Build(Key());
    const Bytes second = ShortReply(7, 2).Build(Key());
    FakeTerminal fake({test::SendBytes(Join({first, second})), test::CloseConnection()});
    TcpLink link;
    Connect(link, fake);
    ReplyFields reply;
    ASSERT_EQ(ReceiveShortReply(link, 7, reply), 0);
    EXPECT_EQ(reply.value, 1u);
    ASSERT_TRUE(test::WaitForFd(link.socket.Get(), POLLRDHUP)); // the close has arrived
    EXPECT_TRUE(TcpWaitReadable(link, std::chrono::milliseconds(0)));
    EXPECT_FALSE(TcpPeerClosed(link));
    ASSERT_EQ(ReceiveShortReply(link, 7, reply), 0);
    EXPECT_EQ(reply.value, 2u);
    EXPECT_TRUE(TcpPeerClosed(link));
}

TEST_F(TcpTransportTest, WaitRestartsWithEveryByte) {
    // Twenty bytes 50 ms apart take longer than the 600 ms wait, yet never leave 600 ms
    // without a byte; a gap of 1500 ms does.
    FakeTerminal steady({test::SendSlowly(Bytes(20, 1), 50)});
    TcpLink link;
    Connect(link, steady);
    Bytes buffer(20);
    EXPECT_EQ(TcpReceiveExact(link, buffer, 600), 20);

    FakeTerminal stalled(
        {test::SendBytes(Bytes(10, 1)), test::PauseMs(1500), test::SendBytes(Bytes(10, 1))});
    TcpLink slow;
    Connect(slow, stalled);
    EXPECT_EQ(TcpReceiveExact(slow, buffer, 600), 0);
}

TEST_F(TcpTransportTest, SendOnAResetOrClosedConnectionFails) {
    // The reset comes well after the connection is made: a reset that overtakes the end of
    // the connect makes the connect itself fail.
    FakeTerminal fake({test::PauseMs(300), test::ResetConnection()});
    TcpLink link;
    Connect(link, fake);
    ASSERT_TRUE(test::WaitForFd(link.socket.Get(), POLLRDHUP)); // the reset has arrived
    EXPECT_EQ(SendCommand(link, 7, 0, 0), kErrTcpSend);

    TcpClose(link);
    EXPECT_EQ(SendCommand(link, 7, 0, 0), kErrTcpSend);
    ReplyFields reply;
    EXPECT_EQ(ReceiveShortReply(link, 7, reply), kErrTcpReceive);
}

} // namespace
} // namespace orvane

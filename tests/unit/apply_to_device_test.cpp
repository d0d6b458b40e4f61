// Applying settings to one device against scripted loopback terminals: over TCP for a device
// that can be connected, over sealed UDP for one marked "Cannot Connect". The blocks are laid
// out by hand; the test reads back the block each write carried and checks that exactly the
// bytes of the chosen settings changed, and what the target's record took.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>

#include "core/result_codes.h"
#include "discovery/apply_to_device.h"
#include "discovery/apply_worker.h"
#include "link/tcp/command_codes.h"
#include "support/device_fixtures.h"
#include "support/fake_terminal.h"
#include "support/family_blocks.h"
#include "support/recording_host.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"
#include "udp_test_peer.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Checks ApplyToDevice as a read, change and write back of whole blocks: the terminal serves a
// block from BlockOf, the client sends it back, and ExpectOnlyChanged compares the two byte by
// byte against a map of expected Changes. The TCP script and the UDP peer both serve the read
// first, then an announcement of the write without data, then the data itself, and they depend on
// that order. The target's record is compared as well, since it may take a setting only after the
// device has accepted the block that holds it. The worker test runs the same UDP exchange and also
// looks at the messages shown and the outcomes returned.
constexpr std::uint32_t kSourceId = 100;
constexpr std::uint32_t kTargetId = 0x20010207;

// The source: server mode on at 198.18.0.9:7100 with time sync, RS485 mode 3, DHCP on.
DeviceInfo Source() {
    DeviceInfo s = Device(kSourceId, 1);
    s.dhcp = 1;
    s.serverMode = 1;
    s.serverIp = inet_addr("198.18.0.9");
    s.serverPort = 7100;
    // The blocks receive this as 1, while the target's record takes the 5 itself, as the expected
    // bytes and records below show.
    s.timeSync = 5; // any value other than 0 is on
    s.rs485Mode = 3;
    return s;
}

// Keeps the address, port and time sync of Source. With the server off only the mode may be
// copied, so any of these turning up in the target is a failure.
DeviceInfo SourceWithServerOff() {
    DeviceInfo s = Source();
    s.serverMode = 0;
    return s;
}

// The target as a search left it.
DeviceInfo Target(std::int32_t type, std::uint16_t port, std::uint32_t status = 0) {
    DeviceInfo t = Device(kTargetId, type);
    t.ipAddress = inet_addr("127.0.0.1");
    // TCP tests pass the fake terminal's port. UDP tests pass 1470 and reach their peer through
    // endpoint.udpTargets instead.
    t.port = port;
    t.dhcp = 0;
    // The record says on while TargetSettings says off. A source with its server on therefore has
    // to change the block, and one with its server off has to change the record from 1 to 0.
    t.serverMode = 1;
    t.serverIp = inet_addr("10.0.0.1");
    t.serverPort = 9000;
    t.timeSync = 0;
    t.rs485Mode = 1;
    // Selects the transport: 0 sends the apply over TCP, DEVICE_CANNOT_CONNECT over sealed UDP.
    t.status = status;
    return t;
}

// The target's blocks as the terminal holds them: settings other than the source's.
BlockSettings TargetSettings() {
    BlockSettings s;
    s.dhcp = 0;
    s.port = 1470;
    s.gateway = "10.0.0.254";
    s.mask = "255.0.0.0";
    s.server = "10.0.0.1";
    // The addresses are given twice: as text above for block 16, and here as four bytes for blocks
    // 80 and 112.
    s.gatewayValue = {10, 0, 0, 254};
    s.maskValue = {255, 0, 0, 0};
    s.serverValue = {10, 0, 0, 1};
    s.serverMode = 0;
    s.serverPort = 9000;
    s.timeSync = 0;
    s.rs485Mode = 1;
    return s;
}

// The same number has to give the same bytes on each call, because the terminal serves one copy
// and the test compares the written block with another. Blocks 101 and 116 are built with mode 1,
// the mode in the target's record. Any other number fails the test and gives an empty block.
Bytes BlockOf(std::uint16_t number) {
    switch (number) {
    case 16:
        return Block16Bytes(TargetSettings());
    case 80:
        return SystemBlockBytes(kBlock80, TargetSettings());
    case 112:
        return SystemBlockBytes(kBlock112, TargetSettings());
    case 101:
        return Rs485Block101Bytes(1);
    case 116:
        return Rs485Block116Bytes(1);
    }
    ADD_FAILURE() << "no block " << number;
    return {};
}

// Bytes expected at offsets of a written block; every other byte must be as read.
using Changes = std::map<std::size_t, std::uint8_t>;

// Lowest byte first: 7100 is 0x1BBC, so Le32At(148, 7100) expects 0xBC at 148, 0x1B at 149 and 0
// at 150 and 151. The zero bytes are listed too, so that a remainder of the old value is noticed.
Changes Le32At(std::size_t at, std::uint32_t v) {
    return {
        {at, v & 0xFF}, {at + 1, (v >> 8) & 0xFF}, {at + 2, (v >> 16) & 0xFF}, {at + 3, v >> 24}};
}

Changes TextAt(std::size_t at, std::size_t end, const std::string& text) {
    Changes c;
    for (std::size_t i = at; i < end; ++i)
        c[i] = i - at < text.size() ? static_cast<std::uint8_t>(text[i - at]) : 0;
    return c;
}

Changes Merge(std::initializer_list<Changes> parts) {
    Changes all;
    for (const Changes& p : parts)
        all.insert(p.begin(), p.end());
    return all;
}

void ExpectOnlyChanged(const Bytes& original, const Bytes& written, const Changes& changes) {
    // Guards the indexing below, since the written data is empty or short when the exchange broke
    // off early. Offsets in `changes` must lie inside the block, because the loop goes no further
    // than its end.
    ASSERT_EQ(written.size(), original.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto change = changes.find(i);
        const std::uint8_t expected = change != changes.end() ? change->second : original[i];
        if (written[i] != expected) {
            ADD_FAILURE() << "byte " << i << " is " << int(written[i]) << ", expected "
                          << int(expected);
            // The first difference is enough: data shifted by one byte could otherwise add a
            // failure for almost each byte of a large block.
            return;
        }
    }
}

struct WrittenBlock {
    std::uint16_t number;
    Changes changes;
};

// The record fields the apply may change.
struct RecordFields {
    std::int32_t dhcp, serverMode;
    const char* server;
    std::int32_t serverPort, timeSync, rs485Mode;
};

const RecordFields kUnchanged{0, 1, "10.0.0.1", 9000, 0, 1};

void ExpectRecord(const DeviceInfo& d, const RecordFields& e) {
    EXPECT_EQ(d.dhcp, e.dhcp);
    EXPECT_EQ(d.serverMode, e.serverMode);
    EXPECT_EQ(d.serverIp, inet_addr(e.server));
    EXPECT_EQ(d.serverPort, e.serverPort);
    EXPECT_EQ(d.timeSync, e.timeSync);
    EXPECT_EQ(d.rs485Mode, e.rs485Mode);
}

// A terminal that serves each block's read and takes its write, in this order.
std::vector<Step> ReadWriteScript(const std::vector<WrittenBlock>& blocks) {
    // Each block takes six steps: the read and its answer, the announcement of the write and its
    // acceptance, the data and its acceptance. The announcement has no payload, hence
    // kRequestSize; for the data the terminal waits for the size of the whole message before it
    // answers.
    std::vector<Step> script;
    for (const WrittenBlock& b : blocks) {
        const Bytes block = BlockOf(b.number);
        script.push_back(ReadBytes(kRequestSize));
        script.push_back(SendBytes(Reply(kCmdReadBlock, 0, 0, block)));
        script.push_back(ReadBytes(kRequestSize));
        script.push_back(SendBytes(Short(kCmdWriteBlock, 0, 0)));
        script.push_back(ReadBytes(RequestSize(block.size())));
        script.push_back(SendBytes(Short(kCmdWriteBlock, 0, 0)));
    }
    return script;
}

ApplyEndpoint LoopbackEndpoint() {
    ApplyEndpoint e;
    e.localAddress = "127.0.0.1";
    // Port 0 lets the system pick a free local port, so a test does not depend on a fixed one
    // being available.
    e.udpLocalPort = 0;
    return e;
}

struct TcpCase {
    const char* name;
    DeviceInfo source;
    std::int32_t type;
    ApplyOptions options;
    // In the order in which the client must handle them, because ReadWriteScript answers block
    // after block: for family A, 16 comes before 101.
    std::vector<WrittenBlock> blocks;
    RecordFields record;
};

// GoogleTest finds this function through the namespace of TcpCase and prints the row's name with a
// failure. Without it the struct would be shown as a dump of its bytes.
void PrintTo(const TcpCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyOverTcp : public ::testing::TestWithParam<TcpCase> {
protected:
    static void SetUpTestSuite() { InstallTestLinkSettings(); }
};

TEST_P(ApplyOverTcp, WritesOnlyTheChosenSettings) {
    const TcpCase& c = GetParam();
    FakeTerminal fake(ReadWriteScript(c.blocks));
    CDeviceList list;
    list.AddDevice(c.source);
    list.AddDevice(Target(c.type, fake.Port()));

    EXPECT_EQ(ApplyToDevice(list, c.source, c.options, kTargetId, LoopbackEndpoint()), 0);
    const Bytes wire = fake.Received();
    // A checksum belongs to a single frame, so it is checked here, before DecodeRequestMessages
    // joins the chunks of a request into one message.
    for (const DecodedRequest& chunk : DecodeRequests(wire))
        EXPECT_TRUE(chunk.ChecksumOk());
    const auto requests = DecodeRequestMessages(wire);
    // Three requests per block, found at 3i, 3i + 1 and 3i + 2. With two blocks, the data of the
    // second is requests[5].
    ASSERT_EQ(requests.size(), 3 * c.blocks.size());
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(c.blocks[i].number));
        const Bytes original = BlockOf(c.blocks[i].number);
        const DecodedRequest& read = requests[3 * i];
        const DecodedRequest& announce = requests[3 * i + 1];
        const DecodedRequest& data = requests[3 * i + 2];
        EXPECT_EQ(read.command, kCmdReadBlock);
        EXPECT_EQ(read.param, c.blocks[i].number);
        EXPECT_EQ(read.deviceId, kTargetId);
        for (const DecodedRequest* w : {&announce, &data}) {
            EXPECT_EQ(w->command, kCmdWriteBlock);
            EXPECT_EQ(w->param, c.blocks[i].number);
            // The announcement already states the full size of the block, although its own payload
            // is empty, and the data message repeats it.
            EXPECT_EQ(w->value, original.size());
            EXPECT_EQ(w->deviceId, kTargetId);
        }
        EXPECT_TRUE(announce.payload.empty());
        ExpectOnlyChanged(original, data.payload, c.blocks[i].changes);
    }
    ExpectRecord(*list.FindDevice(kTargetId), c.record);
}

// The three fields are DHCP, server settings and RS485 mode, in that order.
const ApplyOptions kDhcp{true, false, false};
const ApplyOptions kServer{false, true, false};
const ApplyOptions kRs485{false, false, true};
const ApplyOptions kAll{true, true, true};

// The source's server settings in blocks 80 and 112.
Changes ServerInSystemBlock(const SystemOffsets& o) {
    // The address lies in the block as it is written, 198 first, while the port is stored lowest
    // byte first. Mode and time sync name one byte each, so the bytes beside them must come back
    // as they were read.
    return Merge({{{o.server, 198}, {o.server + 1, 18}, {o.server + 2, 0}, {o.server + 3, 9}},
                  Le32At(o.serverPort, 7100),
                  {{o.serverMode, 1}, {o.timeSync, 1}}});
}

INSTANTIATE_TEST_SUITE_P(
    ValueTable, ApplyOverTcp,
    ::testing::Values(
        TcpCase{
            "FamilyBDhcp", Source(), 1, kDhcp, {{80, {{100, 1}}}}, {1, 1, "10.0.0.1", 9000, 0, 1}},
        TcpCase{"FamilyBServer",
                Source(),
                7,
                kServer,
                {{80, ServerInSystemBlock(kBlock80)}},
                {0, 1, "198.18.0.9", 7100, 5, 1}},
        TcpCase{"FamilyBServerOffLeavesAddressPortAndTimeSync",
                SourceWithServerOff(),
                3,
                kServer,
                {{80, {{124, 0}}}},
                {0, 0, "10.0.0.1", 9000, 0, 1}},
        TcpCase{"FamilyBRs485",
                Source(),
                1,
                kRs485,
                {{80, Le32At(7776, 3)}},
                {0, 1, "10.0.0.1", 9000, 0, 3}},
        TcpCase{"Type11IsWrittenLikeFamilyB",
                Source(),
                11,
                kAll,
                {{80, Merge({{{100, 1}}, ServerInSystemBlock(kBlock80), Le32At(7776, 3)})}},
                {1, 1, "198.18.0.9", 7100, 5, 3}},
        TcpCase{"FamilyCAll",
                Source(),
                2,
                kAll,
                {{112, Merge({{{112, 1}}, ServerInSystemBlock(kBlock112), Le32At(7784, 3)})}},
                {1, 1, "198.18.0.9", 7100, 5, 3}},
        TcpCase{"FamilyADhcpAndServerWriteBlock16Only",
                Source(),
                4,
                {true, true, false},
                {{16, Merge({{{4, 1}},
                             TextAt(108, 140, "198.18.0.9"),
                             Le32At(148, 7100),
                             {{144, 1}, {152, 1}}})}},
                {1, 1, "198.18.0.9", 7100, 5, 1}},
        TcpCase{"FamilyARs485OnlyWritesBlock116",
                Source(),
                6,
                kRs485,
                {{116, {{4, 3}, {5, 0}}}},
                {0, 1, "10.0.0.1", 9000, 0, 3}},
        TcpCase{"FamilyAType0AllWritesBlock16ThenBlock101",
                Source(),
                0,
                kAll,
                {{16, Merge({{{4, 1}},
                             TextAt(108, 140, "198.18.0.9"),
                             Le32At(148, 7100),
                             {{144, 1}, {152, 1}}})},
                 {101, {{0, 3}, {1, 0}}}},
                {1, 1, "198.18.0.9", 7100, 5, 3}},
        TcpCase{"FamilyAServerOffWritesTheFlagOnly",
                SourceWithServerOff(),
                10,
                kServer,
                {{16, {{144, 0}}}},
                {0, 0, "10.0.0.1", 9000, 0, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

class ApplyFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallTestLinkSettings(); }
};

TEST_F(ApplyFailures, RefusalsStopTheApplyAndLeaveTheRecord) {
    const Bytes block80 = BlockOf(80);
    const Bytes block16 = BlockOf(16);
    // A script ends at the step that fails, and `requests` counts what may have been sent by then:
    // 1 for the read, 2 with the announcement, 3 with the data. In the last row block 16 took
    // three requests, and the refused read of the RS485 block is the fourth. Its record shows that
    // settings are taken block by block: DHCP and server are new and the RS485 mode is still 1,
    // although the result is kErrStatus.
    const struct {
        const char* what;
        std::int32_t type;
        ApplyOptions options;
        std::vector<Step> script;
        int expected;
        std::size_t requests; // sent in all
        RecordFields record;
    } rows[] = {
        {"read refused: nothing written",
         1,
         kAll,
         {ReadBytes(kRequestSize), SendBytes(Reply(kCmdReadBlock, 4, 0, {}))},
         kErrStatus,
         1,
         kUnchanged},
        {"block shorter than its size: nothing written",
         1,
         kAll,
         {ReadBytes(kRequestSize),
          SendBytes(Reply(kCmdReadBlock, 0, 0, Bytes(block80.begin(), block80.end() - 1)))},
         kErrBadFrame,
         1,
         kUnchanged},
        {"announcement refused: no data sent",
         1,
         kAll,
         {ReadBytes(kRequestSize), SendBytes(Reply(kCmdReadBlock, 0, 0, block80)),
          ReadBytes(kRequestSize), SendBytes(Short(kCmdWriteBlock, 6, 0))},
         kErrStatus,
         2,
         kUnchanged},
        {"data refused",
         1,
         kAll,
         {ReadBytes(kRequestSize), SendBytes(Reply(kCmdReadBlock, 0, 0, block80)),
          ReadBytes(kRequestSize), SendBytes(Short(kCmdWriteBlock, 0, 0)),
          ReadBytes(RequestSize(block80.size())), SendBytes(Short(kCmdWriteBlock, 6, 0))},
         kErrStatus,
         3,
         kUnchanged},
        {"family A: block 16 written, RS485 block refused",
         4,
         kAll,
         {ReadBytes(kRequestSize), SendBytes(Reply(kCmdReadBlock, 0, 0, block16)),
          ReadBytes(kRequestSize), SendBytes(Short(kCmdWriteBlock, 0, 0)),
          ReadBytes(RequestSize(block16.size())), SendBytes(Short(kCmdWriteBlock, 0, 0)),
          ReadBytes(kRequestSize), SendBytes(Reply(kCmdReadBlock, 2, 0, {}))},
         kErrStatus,
         4,
         {1, 1, "198.18.0.9", 7100, 5, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FakeTerminal fake(row.script);
        CDeviceList list;
        // The source has no row in this list; the apply works from the record passed to it.
        list.AddDevice(Target(row.type, fake.Port()));
        EXPECT_EQ(ApplyToDevice(list, Source(), row.options, kTargetId, LoopbackEndpoint()),
                  row.expected);
        EXPECT_EQ(DecodeRequestMessages(fake.Received()).size(), row.requests);
        ExpectRecord(*list.FindDevice(kTargetId), row.record);
    }
}

TEST_F(ApplyFailures, WhatCannotBeAppliedIsNotReportedAsApplied) {
    // A port nobody listens on: whatever tries to connect fails with -112.
    std::uint16_t closed = 0;
    {
        FakeTerminal gone({}, false);
        closed = gone.Port();
    }
    // With the closed port the result shows whether a connection was tried: kErrConnect if it was,
    // kErrNothingApplied if the apply ended before that. The family A row is marked for UDP, where
    // the RS485 mode cannot be written, so choosing that option alone leaves nothing to do.
    const struct {
        const char* what;
        std::int32_t type;
        std::uint32_t status;
        ApplyOptions options;
        int expected;
    } rows[] = {
        {"no connection", 1, 0, kAll, kErrConnect},
        {"a device type without blocks: no connection tried", 9, 0, kAll, kErrNothingApplied},
        {"family A over UDP, RS485 only: nothing sent", 4, DEVICE_CANNOT_CONNECT, kRs485,
         kErrNothingApplied},
        {"no option", 1, 0, {}, kErrNothingApplied},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CDeviceList list;
        list.AddDevice(Target(row.type, closed, row.status));
        EXPECT_EQ(ApplyToDevice(list, Source(), row.options, kTargetId, LoopbackEndpoint()),
                  row.expected);
        ExpectRecord(*list.FindDevice(kTargetId), kUnchanged);
    }
    // The target must be listed, because the call names it by ID alone and its type, address and
    // status come from its record.
    CDeviceList empty;
    EXPECT_EQ(ApplyToDevice(empty, Source(), kAll, kTargetId, LoopbackEndpoint()),
              kErrTargetNotListed);
}

// ---- Over sealed UDP ----

// Serves a block read (0x4A2) of `block` and then a block write (0x4A3), as a terminal does;
// keeps the written data. `announceStatus` other than 0 refuses the write.
void ServeUdpReadWrite(FakePeer& peer, const Bytes& block, std::uint16_t number, Bytes& written,
                       std::uint16_t announceStatus = 0) {
    FrameHeader f;
    f.deviceId = kTargetId;
    // The read: request 0, then chunk and acknowledgement in turn.
    const auto request = peer.Receive();
    // A failed assertion returns from this function only. The client and the rest of the test
    // carry on, and `written` then stays incomplete.
    ASSERT_TRUE(request);
    const auto rh = HeaderOf(request->bytes);
    ASSERT_TRUE(rh);
    EXPECT_EQ(rh->command, kCmdReadBlockUdp);
    EXPECT_EQ(rh->param, number);
    EXPECT_EQ(rh->deviceId, kTargetId);
    // Rounds up: a block of kSealedChunkPayload + 1 bytes needs 2 chunks, the second with a single
    // byte.
    const std::size_t chunks = (block.size() + kSealedChunkPayload - 1) / kSealedChunkPayload;
    // One count runs through both directions. After request 0, a block of three chunks gives
    // chunks 1, 3 and 5 and acknowledgements 2, 4 and 6.
    std::uint16_t seq = 1;
    for (std::size_t i = 0; i < chunks; ++i) {
        f.sequence = seq++;
        f.chunkIndex = static_cast<std::uint16_t>(i);
        f.chunkCount = static_cast<std::uint16_t>(chunks);
        f.command = kCmdReadBlockUdp;
        // The size of the whole block, repeated in each chunk, not the size of this piece.
        f.value = static_cast<std::uint32_t>(block.size());
        const std::size_t from = i * kSealedChunkPayload;
        const std::size_t n = std::min(kSealedChunkPayload, block.size() - from);
        peer.Send(request->from, Sealed(f, std::span(block).subspan(from, n)));
        const auto ack = peer.Receive();
        ASSERT_TRUE(ack);
        EXPECT_EQ(HeaderOf(ack->bytes)->sequence, seq++);
    }

    // The write: announcement 0, reply 1, then chunks with their acknowledgements, reply.
    const auto announce = peer.Receive();
    ASSERT_TRUE(announce);
    const auto ah = HeaderOf(announce->bytes);
    ASSERT_TRUE(ah);
    EXPECT_EQ(ah->command, kCmdWriteBlockUdp);
    EXPECT_EQ(ah->param, number);
    EXPECT_EQ(ah->value, block.size());
    // The write is an exchange of its own and counts from 0 again, whatever number the read ended
    // on.
    EXPECT_EQ(ah->sequence, 0);
    FrameHeader reply;
    reply.deviceId = kTargetId;
    reply.command = kCmdWriteBlockUdp;
    reply.param = announceStatus;
    reply.sequence = 1;
    peer.Send(announce->from, Sealed(reply));
    if (announceStatus != 0) {
        // Waits up to 600 ms for a further datagram; a client that ignored the refusal would send
        // its first chunk now.
        EXPECT_FALSE(peer.Receive(600ms)) << "data sent after a refused announcement";
        return;
    }
    // The announcement and its reply used 0 and 1. With two chunks the client sends 2 and 4, the
    // acknowledgements are 3 and 5, and the closing reply is 6.
    seq = 2;
    for (std::size_t i = 0; i < chunks; ++i) {
        auto chunk = peer.Receive();
        ASSERT_TRUE(chunk);
        FrameHeader h;
        ASSERT_TRUE(OpenSealedHeader(chunk->bytes, h));
        EXPECT_EQ(h.sequence, seq++);
        std::array<std::uint8_t, kSealedChunkPayload> plain;
        ASSERT_EQ(OpenSealedPayload(chunk->bytes, h, plain), kLinkOk);
        // `plain` has room for a full chunk. Copying just chunkLength bytes keeps the unused rest
        // of the buffer out of `written` when the last chunk is shorter.
        written.insert(written.end(), plain.begin(), plain.begin() + h.chunkLength);
        FrameHeader ack;
        ack.deviceId = kTargetId;
        ack.command = kCmdWriteBlockUdp;
        // Acknowledgements of chunks carry 1 here, whereas the closing reply after the loop
        // carries 0, like an accepted announcement.
        ack.param = 1;
        ack.sequence = seq++;
        peer.Send(chunk->from, Sealed(ack));
    }
    reply.param = 0;
    reply.sequence = seq;
    peer.Send(announce->from, Sealed(reply));
}

struct UdpRun {
    int result = 0;
    Bytes written;
    DeviceInfo target;
};

UdpRun ApplyOverUdp(std::int32_t type, std::uint16_t number, const ApplyOptions& options,
                    std::uint16_t announceStatus = 0) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpRun run;
    const Bytes block = BlockOf(number);
    // The callback uses `block` and `run` by reference, so both must exist until Join, and
    // run.written is complete only after it.
    peer.Run(
        [&](FakePeer& p) { ServeUdpReadWrite(p, block, number, run.written, announceStatus); });
    CDeviceList list;
    // The status sends the apply over UDP. Port 1470 is not the peer's; udpTargets below directs
    // the datagrams to the peer on loopback.
    list.AddDevice(Target(type, 1470, DEVICE_CANNOT_CONNECT));
    ApplyEndpoint endpoint = LoopbackEndpoint();
    endpoint.udpTargets = {{Loopback(), peer.Port()}, peer.Port(), Loopback()};
    endpoint.clock = &clock;
    run.result = ApplyToDevice(list, Source(), options, kTargetId, endpoint);
    peer.Join();
    // Copied, because the list and its records end with this function.
    run.target = *list.FindDevice(kTargetId);
    return run;
}

TEST_F(ApplyFailures, CannotConnectDeviceIsWrittenOverSealedUdp) {
    const UdpRun run = ApplyOverUdp(1, 80, kAll);
    EXPECT_EQ(run.result, 0);
    // The same bytes as for a family B device over TCP with all options: the transport changes how
    // the block travels, not what is written into it.
    ExpectOnlyChanged(BlockOf(80), run.written,
                      Merge({{{100, 1}}, ServerInSystemBlock(kBlock80), Le32At(7776, 3)}));
    ExpectRecord(run.target, {1, 1, "198.18.0.9", 7100, 5, 3});
}

TEST_F(ApplyFailures, RefusedUdpAnnouncementSendsNoDataAndKeepsTheRecord) {
    const UdpRun run = ApplyOverUdp(2, 112, kServer, 7);
    // The status 7 does not reach the caller, who gets kErrUdpNoReply. Over TCP a refused
    // announcement gives kErrStatus instead.
    EXPECT_EQ(run.result, kErrUdpNoReply);
    EXPECT_TRUE(run.written.empty());
    ExpectRecord(run.target, kUnchanged);
}

TEST_F(ApplyFailures, FamilyAOverUdpTakesBlock16AndLeavesOutTheRs485Mode) {
    // DHCP and the RS485 mode are chosen, but the mode lies outside block 16 and is not written
    // over UDP. The result is still 0 because DHCP was applied; the RS485 mode alone would give
    // kErrNothingApplied.
    const UdpRun run = ApplyOverUdp(5, 16, {true, false, true});
    EXPECT_EQ(run.result, 0); // block 16 was written
    EXPECT_TRUE(Rs485ModeLeftOut(run.target, {true, false, true}));
    ExpectOnlyChanged(BlockOf(16), run.written, {{4, 1}});
    ExpectRecord(run.target, {1, 1, "10.0.0.1", 9000, 0, 1}); // DHCP taken, RS485 mode not
}

// Through the worker, as the command line runs it: the device counts as applied, and only the
// outcome says that its RS485 mode was left out.
TEST_F(ApplyFailures, WorkerShowsFamilyAOverUdpAsAppliedAndFlagsTheRs485ModeLeftOut) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    Bytes written;
    const Bytes block = BlockOf(16);
    peer.Run([&](FakePeer& p) { ServeUdpReadWrite(p, block, 16, written, 0); });
    CDeviceList list;
    list.AddDevice(Target(5, 1470, DEVICE_CANNOT_CONNECT));
    ApplyEndpoint endpoint = LoopbackEndpoint();
    endpoint.udpTargets = {{Loopback(), peer.Port()}, peer.Port(), Loopback()};
    endpoint.clock = &clock;
    // The target's status must place it among the unconnectable terminals. Checking it there puts
    // it into the selection handed to the worker.
    DeviceTree tree = BuildApplyTree(list, kSourceId);
    ASSERT_EQ(tree.unconnectable.terminals.size(), 1u);
    tree.unconnectable.terminals[0].checked = true;

    RecordingHost host;
    const auto outcomes =
        ApplyWorker(host, list, Source(), {true, true, true}, tree.Selection(), endpoint);
    peer.Join();

    // The comparison covers the order too: the marquee starts before the first message and stops
    // before the finish.
    EXPECT_EQ(host.Transcript(),
              (std::vector<std::string>{
                  "marquee on",
                  "line1: Applying the configuration to device " + std::to_string(kTargetId),
                  "line2: Applied successfully to device " + std::to_string(kTargetId),
                  "marquee off",
                  "finish",
              }));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].transport, ApplyTransport::Udp);
    EXPECT_EQ(outcomes[0].result, 0);
    EXPECT_TRUE(outcomes[0].rs485LeftOut);
    // All changes fall in block 16: DHCP at 4, the server address as text from 108, its mode at
    // 144, its port at 148 and time sync at 152. The record keeps RS485 mode 1, in step with the
    // device.
    ExpectOnlyChanged(
        block, written,
        Merge({{{4, 1}, {144, 1}, {152, 1}}, TextAt(108, 140, "198.18.0.9"), Le32At(148, 7100)}));
    ExpectRecord(*list.FindDevice(kTargetId), {1, 1, "198.18.0.9", 7100, 5, 1});
}

TEST_F(ApplyFailures, OnlyAFamilyADeviceOverUdpLeavesOutTheRs485Mode) {
    const ApplyOptions rs485{false, false, true};
    // True needs three things at once: a family A type, the status that selects UDP, and the RS485
    // option. Each of the false cases below lacks one of them.
    EXPECT_TRUE(Rs485ModeLeftOut(Target(0, 1470, DEVICE_CANNOT_CONNECT), rs485));
    EXPECT_FALSE(Rs485ModeLeftOut(Target(0, 1470, DEVICE_CANNOT_CONNECT), {true, true, false}));
    EXPECT_FALSE(Rs485ModeLeftOut(Target(0, 1470), rs485));                        // TCP
    EXPECT_FALSE(Rs485ModeLeftOut(Target(1, 1470, DEVICE_CANNOT_CONNECT), rs485)); // block 80
}

} // namespace
} // namespace orvane

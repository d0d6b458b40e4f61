// The sealed UDP exchange against a fake terminal on 127.0.0.1: chunking, acknowledgements,
// sequence numbering and the result of every kind of bad reply.

#include <gtest/gtest.h>

#include <numeric>

#include "link/udp/udp_transport.h"
#include "support/bytes.h"
#include "udp_test_peer.h"

namespace orvane {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDevice = 0x20010203;
constexpr std::uint16_t kBlock = 80;
const std::uint32_t kLinkLocalTerminal = htonl(0xA9FE0A01); // 169.254.10.1

// The call names `test::` because this one-argument function hides the three-argument one from
// unqualified lookup. The fixed seeds give the same bytes for the same length, so both ends can be
// compared against one copy.
Bytes Pattern(std::size_t n) {
    return test::Pattern(n, 3, 7);
}

// A sender at another loopback address than the terminal's, and what it sends to the client
// just before each reply of the terminal.
struct Stray {
    FakePeer* peer = nullptr;
    Bytes bytes;

    void SendTo(const Ipv4Endpoint& client) const {
        if (peer != nullptr)
            peer->Send(client, bytes);
    }
};

// What the fake terminal does wrong in its reply to a block read.
struct Fault {
    // With -1 the first chunk carries 0, the number the request itself used, instead of 1.
    int sequenceOffset = 0;                     // added to the chunk's sequence
    std::uint32_t deviceId = kDevice;           // the chunk's deviceId
    std::uint16_t status = 0;                   // the chunk's param
    // Left unset, `value_or` puts in the real count; an optional is used so that any number, 0
    // included, can be claimed.
    std::optional<std::uint16_t> count;         // chunkCount claimed instead of the real one
    std::optional<std::uint32_t> claimedLength; // chunkLength claimed in the header
    bool badChecksum = false;
    bool badStartCode = false;
    bool badEndCode = false;
    std::size_t truncateTo = 0; // send only this many bytes (0: whole datagram)
    bool endless = false;       // keep sending full chunks as long as they are acknowledged
    // Not owned: the pointed-to object must live until the peer has been joined.
    const Stray* stray = nullptr;
};

// Serves one block read: answers the request with the chunks of `data`, waiting for each
// acknowledgement, and checks every acknowledgement the client sends.
void ServeRead(FakePeer& peer, const Bytes& data, const Fault& fault) {
    // The ASSERT macros return from this function only, so a failed one stops the serving while
    // the test body goes on and still reports its own result.
    const auto request = peer.Receive();
    ASSERT_TRUE(request);
    const auto rh = HeaderOf(request->bytes);
    ASSERT_TRUE(rh);
    EXPECT_EQ(rh->command, kCmdReadBlockUdp);
    EXPECT_EQ(rh->param, kBlock);
    EXPECT_EQ(rh->deviceId, kDevice);
    EXPECT_EQ(rh->sequence, 0);
    EXPECT_EQ(rh->chunkLength, 0u);
    // Rounds up, but to no less than one chunk: with 928 bytes to a chunk, 0 and 928 give 1, 929
    // gives 2 and 12288 gives 14.
    const std::size_t chunks =
        std::max<std::size_t>(1, (data.size() + kSealedChunkPayload - 1) / kSealedChunkPayload);
    // The request took 0. Chunks and acknowledgements share one numbering, so the chunks go out as
    // 1, 3, 5 and the acknowledgements are expected as 2, 4, 6.
    std::uint16_t seq = 1;
    for (std::size_t i = 0; fault.endless || i < chunks; ++i) {
        // The remainder matters only for an endless reply, whose index runs past the data; the
        // `max` keeps an empty block from dividing by zero.
        const std::size_t offset =
            (i * kSealedChunkPayload) % std::max<std::size_t>(data.size(), 1);
        // The subtraction can't wrap below zero, because without `endless` the loop stops at the
        // last chunk that still has data. The endless case has no such bound and so takes the full
        // size without subtracting.
        const std::size_t length =
            fault.endless ? kSealedChunkPayload
                          : std::min(kSealedChunkPayload, data.size() - i * kSealedChunkPayload);
        // An endless reply starts over at the front of the data: with 2000 bytes, chunk 2 begins
        // at offset 1856 and byte 144 of its payload is data[0] again.
        Bytes payload(length);
        for (std::size_t k = 0; k < length; ++k)
            payload[k] = data.empty() ? 0 : data[(offset + k) % data.size()];
        FrameHeader f;
        f.deviceId = fault.deviceId;
        f.sequence = static_cast<std::uint16_t>(seq + fault.sequenceOffset);
        f.chunkIndex = static_cast<std::uint16_t>(i);
        f.chunkCount = fault.count.value_or(static_cast<std::uint16_t>(chunks));
        f.command = kCmdReadBlockUdp;
        f.param = fault.status;
        // Gives the real block size even when `claimedLength` falsifies the chunk's own length, so
        // the two faults stay apart.
        f.value = static_cast<std::uint32_t>(data.size());
        f.chunkLength = fault.claimedLength.value_or(static_cast<std::uint32_t>(length));
        // Zeroed first, because the whole fixed-size datagram is sent and a short payload leaves a
        // tail behind the trailer.
        SealedDatagram d{};
        const auto header = std::span(d).first<kFrameHeaderSize>();
        // The trailer is held back rather than written at once: its place depends on the padded
        // length, and its checksum may still have to be spoilt.
        FrameTrailer t = SealHeader(header, f, payload, EnsureLinkKeys().udp);
        const std::size_t padded = EncryptPayload(EnsureLinkKeys().udp, payload,
                                                  std::span(d).subspan(32, PaddedLength(length)));
        // Changed after sealing, so the checksum is the one thing wrong and the header and payload
        // remain as a good reply has them.
        if (fault.badChecksum)
            ++t.checksum;
        t.Encode(std::span(d).subspan(32 + padded).first<8>());
        // The code bytes are overwritten in the finished datagram, after all encoding, so nothing
        // computed earlier takes the change into account.
        if (fault.badStartCode)
            d[0] = 'x';
        // The trailer is 8 bytes long and follows the padded payload, so this is its last byte.
        if (fault.badEndCode)
            d[32 + padded + 7] = 'x';
        Bytes out(d.begin(), d.end());
        if (fault.truncateTo)
            out.resize(fault.truncateTo);
        // Goes out ahead of each chunk, not just the first, so every wait of the client meets the
        // stray before the genuine reply.
        if (fault.stray)
            fault.stray->SendTo(request->from);
        peer.Send(request->from, out);
        ++seq;
        // A chunk without payload gets no acknowledgement; waiting for one here would only run
        // into the time-out.
        if (length == 0)
            return;
        // Silence is the expected end for most faulty replies, so it isn't a failure here; the
        // test body judges the client's result.
        const auto ack = peer.Receive(600ms);
        if (!ack)
            return; // the client gave up on this reply
        const auto ah = HeaderOf(ack->bytes);
        ASSERT_TRUE(ah);
        // `seq` was advanced after the send, so the acknowledgement must carry the chunk's number
        // plus one. `sequenceOffset` isn't counted in, as a client that rejects the chunk sends
        // nothing to check.
        EXPECT_EQ(ah->sequence, seq);
        EXPECT_EQ(ah->param, 1);
        EXPECT_EQ(ah->command, kCmdReadBlockUdp);
        EXPECT_EQ(ah->deviceId, fault.deviceId);
        EXPECT_EQ(ah->chunkLength, 0u);
        ++seq;
    }
}

// The rows fill the members by position, so a new member belongs at the end with a default. The
// name becomes part of the test's name and must be unique and made of letters, digits or
// underscores.
struct ReadCase {
    const char* name;
    std::size_t blockSize;
    Fault fault;
    int expected;
    std::size_t room = 16384; // the caller's buffer
    bool viaBroadcast = false;
};

class ReadBlockTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadBlockTest, GivesTheResultOfItsReply) {
    // The peer serves while the client call runs in the test body. Everything the lambda captures
    // by reference has to stay alive until `Join`, and the results are checked after it.
    const ReadCase& c = GetParam();
    FakePeer peer;
    FakePeer idle; // a terminal address reaches only this one in the broadcast cases
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock, c.viaBroadcast ? idle.Port() : 0);
    const Bytes data = Pattern(c.blockSize);
    peer.Run([&](FakePeer& p) { ServeRead(p, data, c.fault); });
    test::GuardedBytes room(c.room);
    // Starts at a value no row can produce on failure, so the later check for 0 proves that the
    // call reset it.
    std::size_t length = 99;
    const std::uint32_t terminal = c.viaBroadcast ? kLinkLocalTerminal : Loopback();
    const int r = ReadBlockUdp(client, terminal, kDevice, kBlock, room.Room(), length);
    peer.Join();
    EXPECT_EQ(r, c.expected);
    // Checked for failures too, since a reply that is too large must be refused before it is
    // copied, not after.
    EXPECT_TRUE(room.GuardIntact()) << "written past the caller's buffer";
    if (c.expected == kLinkOk) {
        // An ASSERT, because the next check reads `length` bytes back from the buffer.
        ASSERT_EQ(length, data.size());
        EXPECT_EQ(room.Contents(length), data);
    } else {
        EXPECT_EQ(length, 0u);
        // Every failure comes within its window (a read makes no failure pause).
        EXPECT_LT(clock.Elapsed(), 10s);
    }
}

// A fault or acknowledgement behaviour with some members changed from their defaults.
template <class T, class Change> T With(Change change) {
    // Lets a table row name just the members it changes, within one expression. `T` has to be
    // given explicitly, as it can't be deduced from the lambda.
    T t;
    change(t);
    return t;
}

// An empty fault is a well-behaved terminal. Several rows come in pairs around a limit or a path:
// 4096 bytes fill a 4096-byte room and 4097 are refused, while a stale sequence is an error on the
// plain path but is passed over on the broadcast path, which then times out.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadBlockTest,
    ::testing::Values(
        ReadCase{"EmptyBlockIsOneChunkWithoutAck", 0, {}, kLinkOk},
        ReadCase{"OneFullChunk", 928, {}, kLinkOk},
        ReadCase{"OneByteOverIsTwoChunks", 929, {}, kLinkOk},
        ReadCase{"LargeBlock", 12288, {}, kLinkOk},
        ReadCase{"ExactlyTheRoomFits", 4096, {}, kLinkOk, 4096},
        ReadCase{"BroadcastTerminal", 1500, {}, kLinkOk, 16384, true},
        ReadCase{"StaleSequencePlain", 100, With<Fault>([](Fault& f) { f.sequenceOffset = -1; }),
                 kErrBadFrame},
        ReadCase{"StaleSequenceBroadcast", 100,
                 With<Fault>([](Fault& f) { f.sequenceOffset = -1; }), kErrUdpNoReply, 16384, true},
        ReadCase{"OtherDeviceIgnored", 100, With<Fault>([](Fault& f) { f.deviceId = kDevice + 1; }),
                 kErrUdpNoReply},
        ReadCase{"StatusNotZeroIgnored", 100, With<Fault>([](Fault& f) { f.status = 5; }),
                 kErrUdpNoReply},
        ReadCase{"ShortDatagram", 100, With<Fault>([](Fault& f) { f.truncateTo = 100; }),
                 kErrUdpNoReply},
        ReadCase{"BadStartCode", 100, With<Fault>([](Fault& f) { f.badStartCode = true; }),
                 kErrBadFrame},
        ReadCase{"BadEndCode", 100, With<Fault>([](Fault& f) { f.badEndCode = true; }),
                 kErrBadFrame},
        ReadCase{"BadChecksum", 100, With<Fault>([](Fault& f) { f.badChecksum = true; }),
                 kErrChecksum},
        ReadCase{"Length989", 100, With<Fault>([](Fault& f) { f.claimedLength = 989; }),
                 kErrBadFrame},
        ReadCase{"LengthBeyondDatagram", 100,
                 With<Fault>([](Fault& f) { f.claimedLength = 0x7FFFFFFF; }), kErrBadFrame},
        ReadCase{"ReplyLargerThanRoom", 4097, {}, kErrBadFrame, 4096},
        ReadCase{"EndlessChunkCount", 2000, With<Fault>([](Fault& f) {
                     // With chunks of 928 bytes, eight take 7424 of the 8192 bytes of room and a
                     // ninth would need 8352, so the client must stop on its own buffer size,
                     // whatever count the header claims.
                     f.count = 0xFFFF;
                     // Without this the server would stop after the 3 chunks that 2000 bytes need,
                     // and the client would run into a time-out instead of its buffer limit.
                     f.endless = true;
                 }),
                 kErrBadFrame, 8192},
        ReadCase{"EndlessChunkCountBroadcast", 2000, With<Fault>([](Fault& f) {
                     // The same reply over the broadcast path, which must keep the same limit and
                     // give the same error.
                     f.count = 0xFFFF;
                     f.endless = true;
                 }),
                 kErrBadFrame, 8192, true}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Sending: chunking and acknowledgements ----

// What the fake terminal does with the chunks of one message.
struct AckFault {
    bool none = false;             // never acknowledges
    bool otherDeviceFirst = false; // an acknowledgement for another terminal comes first
    // 1 is what a good acknowledgement carries; `ServeRead` demands the same value from the
    // client.
    std::uint16_t param = 1;
    // Cuts the acknowledgement to this many bytes; 0 sends it whole.
    std::size_t truncateTo = 0;
    const Stray* stray = nullptr;
};

// The payload is kept decrypted and cut to the header's chunk length, so joining the chunks gives
// back the message.
struct SentChunk {
    FrameHeader header;
    Bytes payload;
};

// Receives the chunks of one message, acknowledging those with payload.
std::vector<SentChunk> TakeMessage(FakePeer& peer, std::uint16_t firstSequence, const AckFault& f) {
    // Collecting ends at the last chunk, at 600 ms of silence or at a datagram that can't be
    // opened. What came before is returned in each case, so a test can see how far a failed send
    // got.
    std::vector<SentChunk> chunks;
    std::uint16_t seq = firstSequence;
    for (;;) {
        auto d = peer.Receive(600ms);
        if (!d)
            break;
        FrameHeader header;
        if (d->bytes.size() != kSealedDatagramSize || !OpenSealedHeader(d->bytes, header))
            break;
        const std::optional<FrameHeader> h = header;
        SentChunk c{*h, Bytes(kSealedChunkPayload)};
        // Decryption gets a buffer for a full chunk, whatever length the header claims; the cut to
        // that length follows, capped at the buffer's size.
        std::array<std::uint8_t, kSealedChunkPayload> plain;
        EXPECT_EQ(OpenSealedPayload(d->bytes, *h, plain), kLinkOk);
        c.payload.assign(plain.begin(), plain.begin() + std::min<std::size_t>(h->chunkLength, 928));
        chunks.push_back(c);
        EXPECT_EQ(h->sequence, seq);
        ++seq;
        // An empty chunk is neither acknowledged nor does it use up a number for an
        // acknowledgement, which matches `ServeRead`.
        if (h->chunkLength != 0 && !f.none) {
            FrameHeader ack;
            ack.sequence = seq;
            ack.command = h->command;
            ack.param = f.param;
            // The foreign acknowledgement has the right sequence, command and param, so the device
            // number is all the client can reject it by. It doesn't advance `seq`, because the
            // genuine one follows under the same number.
            if (f.otherDeviceFirst) {
                ack.deviceId = h->deviceId + 1;
                peer.Send(d->from, Sealed(ack));
            }
            ack.deviceId = h->deviceId;
            Bytes out = Sealed(ack);
            if (f.truncateTo)
                out.resize(f.truncateTo);
            if (f.stray)
                f.stray->SendTo(d->from);
            peer.Send(d->from, out);
            // Steps over the acknowledgement's number, so the next chunk is expected two above
            // this one.
            ++seq;
        }
        // The sum is computed as int, so an index of 0xFFFF doesn't wrap to 0, and a count of 0
        // ends the message at once.
        if (h->chunkIndex + 1 >= h->chunkCount)
            break;
    }
    return chunks;
}

struct SendCase {
    const char* name;
    std::size_t length;
    AckFault fault;
    int expected;
    // For a failed send this also shows where the client stopped: 1500 bytes would be 928 and 572,
    // but without a valid acknowledgement only {928} may arrive.
    std::vector<std::uint32_t> chunkLengths; // as the terminal saw them
};

class SendSealedTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendSealedTest, ChunksAndWaitsForAcks) {
    const SendCase& c = GetParam();
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    const Bytes data = Pattern(c.length);
    std::vector<SentChunk> seen;
    // `seen` is filled while the client sends, so it may be read only after `Join`.
    peer.Run([&](FakePeer& p) { seen = TakeMessage(p, 0, c.fault); });
    // A fresh counter, in step with the first sequence of 0 that `TakeMessage` was told to expect.
    SequenceCounter sequence;
    const int r = SendSealedUdp(client, Loopback(), kDevice, kCmdWriteBlockUdp, kBlock,
                                static_cast<std::uint32_t>(c.length), data, sequence);
    peer.Join();
    EXPECT_EQ(r, c.expected);
    std::vector<std::uint32_t> lengths;
    Bytes joined;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const FrameHeader& h = seen[i].header;
        lengths.push_back(h.chunkLength);
        EXPECT_EQ(h.chunkIndex, i);
        // Rounds up as the server does: 928 bytes give 1, 929 give 2, and an empty message still
        // counts as 1.
        EXPECT_EQ(h.chunkCount, std::max<std::size_t>(1, (c.length + 927) / 928));
        EXPECT_EQ(h.value, c.length);
        EXPECT_EQ(h.param, kBlock);
        EXPECT_EQ(h.flags, 1);
        joined.insert(joined.end(), seen[i].payload.begin(), seen[i].payload.end());
    }
    EXPECT_EQ(lengths, c.chunkLengths);
    if (c.expected == kLinkOk) {
        EXPECT_EQ(joined, data);
        // Each datagram and each acknowledgement took one number.
        const auto withPayload =
            std::count_if(lengths.begin(), lengths.end(), [](std::uint32_t n) { return n != 0; });
        // 1500 bytes make two chunks and two acknowledgements, so the counter ends at 4; the empty
        // message ends at 1.
        EXPECT_EQ(sequence.Value(), lengths.size() + withPayload);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SendSealedTest,
    ::testing::Values(
        SendCase{"EmptyIsOneDatagramWithoutAck",
                 0,
                 With<AckFault>([](AckFault& f) { f.none = true; }),
                 kLinkOk,
                 {0}},
        SendCase{"OneFullChunk", 928, {}, kLinkOk, {928}},
        SendCase{"OneByteOver", 929, {}, kLinkOk, {928, 1}},
        SendCase{"TwoFullChunks", 1856, {}, kLinkOk, {928, 928}},
        SendCase{"AckFromOtherDeviceIgnored",
                 1500,
                 With<AckFault>([](AckFault& f) { f.otherDeviceFirst = true; }),
                 kLinkOk,
                 {928, 572}},
        SendCase{
            "NoAck", 1500, With<AckFault>([](AckFault& f) { f.none = true; }), kErrUdpNoAck, {928}},
        SendCase{"AckParamNotOne",
                 1500,
                 With<AckFault>([](AckFault& f) { f.param = 0; }),
                 kErrUdpNoAck,
                 {928}},
        SendCase{"ShortAck",
                 1500,
                 With<AckFault>([](AckFault& f) { f.truncateTo = 39; }),
                 kErrUdpNoAck,
                 {928}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- The block write: sequence numbers across the whole exchange ----

// Answers a block write as a terminal does and records the sequence of every datagram, in
// either direction, in the order they occurred.
void ServeWrite(FakePeer& peer, Bytes& stored, std::vector<std::uint16_t>& order,
                std::uint16_t announceStatus = 0, const AckFault& acks = {}) {
    // The exchange runs as announcement, reply, data chunks with their acknowledgements, and a
    // closing reply, all under one running sequence.
    const auto announce = peer.Receive();
    ASSERT_TRUE(announce);
    const auto ah = HeaderOf(announce->bytes);
    ASSERT_TRUE(ah);
    EXPECT_EQ(ah->chunkLength, 0u);
    order.push_back(ah->sequence);
    FrameHeader reply;
    reply.deviceId = kDevice;
    reply.command = kCmdWriteBlockUdp;
    reply.param = announceStatus;
    reply.sequence = static_cast<std::uint16_t>(ah->sequence + 1);
    peer.Send(announce->from, Sealed(reply));
    order.push_back(reply.sequence);
    // A refusal ends the serving here, which leaves the caller free to check that no data follows.
    if (announceStatus != 0)
        return;
    // The data continues the numbering rather than starting again: after announcement 0 and reply
    // 1, the first chunk must be 2.
    const auto chunks = TakeMessage(peer, static_cast<std::uint16_t>(reply.sequence + 1), acks);
    std::uint16_t last = reply.sequence;
    for (const SentChunk& c : chunks) {
        stored.insert(stored.end(), c.payload.begin(), c.payload.end());
        order.push_back(c.header.sequence);
        last = c.header.sequence;
        // The acknowledgement's number is worked out, not observed: `TakeMessage` answers each
        // chunk that has payload with the next number. This holds only while `acks.none` is unset.
        if (c.header.chunkLength != 0)
            order.push_back(++last); // its acknowledgement
    }
    // `last` is the number of the last chunk or of its acknowledgement, so the closing reply takes
    // the next one: after chunk 4 and acknowledgement 5 it is 6.
    reply.sequence = static_cast<std::uint16_t>(last + 1);
    reply.param = 0;
    peer.Send(announce->from, Sealed(reply));
    order.push_back(reply.sequence);
}

TEST(WriteBlockUdp, TwoChunkWriteNumbersItsDatagramsZeroToSix) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    const Bytes data = Pattern(1500);
    Bytes stored;
    std::vector<std::uint16_t> order;
    peer.Run([&](FakePeer& p) { ServeWrite(p, stored, order); });
    EXPECT_EQ(WriteBlockUdp(client, Loopback(), kDevice, kBlock, data), kLinkOk);
    peer.Join();
    // Announcement 0, its reply 1, the 928-byte chunk 2 with acknowledgement 3, the 572-byte chunk
    // 4 with acknowledgement 5, closing reply 6.
    EXPECT_EQ(order, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stored, data);
    EXPECT_LT(clock.Elapsed(), 1s); // no failure pause
}

TEST(WriteBlockUdp, EmptyWriteSendsNoPayloadAndWaitsForNoAck) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    Bytes stored;
    std::vector<std::uint16_t> order;
    peer.Run([&](FakePeer& p) { ServeWrite(p, stored, order); });
    EXPECT_EQ(WriteBlockUdp(client, Loopback(), kDevice, kBlock, {}), kLinkOk);
    peer.Join();
    // Announcement 0, its reply 1, a single empty chunk 2 and the closing reply 3; an
    // acknowledgement would have made a fifth entry.
    EXPECT_EQ(order, (std::vector<std::uint16_t>{0, 1, 2, 3}));
}

TEST(WriteBlockUdp, RefusedAnnouncementSendsNoDataAndPausesFiveSeconds) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    Bytes stored;
    std::vector<std::uint16_t> order;
    peer.Run([&](FakePeer& p) {
        ServeWrite(p, stored, order, 7);
        // Runs after `ServeWrite` has returned on the refusal, so any datagram that arrives here
        // is data the client should have held back.
        EXPECT_FALSE(p.Receive(600ms)) << "data sent after a refused announcement";
    });
    // A reply with a nonzero status isn't reported as a refusal of its own: the client passes over
    // it and ends as if none had come.
    EXPECT_EQ(WriteBlockUdp(client, Loopback(), kDevice, kBlock, Pattern(100)), kErrUdpNoReply);
    peer.Join();
    EXPECT_GE(clock.Elapsed(), 5s + 3s); // the reply window, then the failure pause
}

// ---- Datagrams from another address ----

TEST(SealedExchange, DatagramFromAnotherAddressIsDroppedWholeAndTheWaitGoesOn) {
    // Datagrams as a second sender at 127.0.0.2 might send them just before the terminal's
    // reply: none may be joined with the reply or taken for it.
    FrameHeader reply;
    reply.deviceId = kDevice;
    // The number the genuine first chunk will carry, with the same device and command, so the
    // sender's address is what has to tell the two apart.
    reply.sequence = 1;
    reply.command = kCmdReadBlockUdp;
    FrameHeader ack;
    ack.deviceId = kDevice;
    // In a write the first data chunk is number 2, so 3 is exactly the acknowledgement the client
    // waits for at that point.
    ack.sequence = 3;
    ack.command = kCmdWriteBlockUdp;
    ack.param = 1;
    const struct {
        const char* what;
        Bytes bytes;
    } strays[] = {
        {"a short datagram", Bytes(64, 0x7B)},
        {"a datagram of a sealed datagram's size", Bytes(kSealedDatagramSize, 0x7B)},
        {"a sealed reply to the read", Sealed(reply, Pattern(20))},
        {"a sealed acknowledgement of the first chunk", Sealed(ack)},
    };
    for (const auto& row : strays) {
        SCOPED_TRACE(row.what);
        FakePeer other(htonl(0x7F000002));
        // Declared outside the two blocks below, because both exchanges keep a pointer to it while
        // they run.
        const Stray stray{&other, row.bytes};
        {
            // Each exchange has its own peer, clock and client socket, so strays still queued from
            // the read can't reach the write.
            FakePeer peer;
            VirtualClock clock(peer.Done());
            UdpSocket client = ClientFor(peer, clock);
            const Bytes data = Pattern(1500);
            peer.Run([&](FakePeer& p) {
                ServeRead(p, data, With<Fault>([&](Fault& f) { f.stray = &stray; }));
            });
            Bytes room(4096);
            std::size_t length = 0;
            EXPECT_EQ(ReadBlockUdp(client, Loopback(), kDevice, kBlock, room, length), kLinkOk);
            peer.Join();
            // Compares the content as well as the result: a stray taken for a chunk could still
            // let the read succeed, but with wrong bytes.
            EXPECT_EQ(Bytes(room.begin(), room.begin() + length), data);
        }
        {
            FakePeer peer;
            VirtualClock clock(peer.Done());
            UdpSocket client = ClientFor(peer, clock);
            const Bytes data = Pattern(1500);
            Bytes stored;
            std::vector<std::uint16_t> order;
            peer.Run([&](FakePeer& p) {
                // The status 0 is spelled out only to reach the last parameter. The strays precede
                // the acknowledgements, not the reply to the announcement.
                ServeWrite(p, stored, order, 0,
                           With<AckFault>([&](AckFault& f) { f.stray = &stray; }));
            });
            EXPECT_EQ(WriteBlockUdp(client, Loopback(), kDevice, kBlock, data), kLinkOk);
            peer.Join();
            EXPECT_EQ(order, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6}));
            EXPECT_EQ(stored, data);
        }
    }
}

// ---- Receiving datagrams that do not fit ----

TEST(ReadBlockUdp, OversizedDatagramIsDroppedNotCut) {
    FakePeer peer;
    VirtualClock clock(peer.Done());
    UdpSocket client = ClientFor(peer, clock);
    peer.Run([&](FakePeer& p) {
        const auto request = p.Receive();
        ASSERT_TRUE(request);
        FrameHeader f;
        f.deviceId = kDevice;
        f.sequence = 1;
        f.command = kCmdReadBlockUdp;
        Bytes d = Sealed(f); // a valid reply in its first 982 bytes...
        d.resize(1400, 0);   // ...in a datagram too large for one
        p.Send(request->from, d);
    });
    test::GuardedBytes room(4096);
    std::size_t length = 0;
    // Had the datagram been cut to size, it would have passed as a valid empty block and the read
    // would have returned `kLinkOk`; running out of time shows that it was dropped.
    EXPECT_EQ(ReadBlockUdp(client, Loopback(), kDevice, kBlock, room.Room(), length),
              kErrUdpNoReply);
    EXPECT_TRUE(room.GuardIntact());
}

// ---- A terminal that drips its chunks ----

// Virtual time in which every datagram that arrives has taken `step`; a wait that sees nothing
// passes its whole time-out (waiting for real only while the peer may still send).
class SteppingClock : public Clock {
public:
    // Keeps a reference to the flag, so its owner, here the peer, must be declared before the
    // clock and outlive it.
    SteppingClock(const std::atomic<bool>& quiet, std::chrono::milliseconds step)
        : quiet_(quiet), step_(step) {}
    TimePoint Now() const override { return TimePoint(elapsed_); }
    void Pause(std::chrono::milliseconds d) const override { elapsed_ += d; }
    bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const override {
        pollfd p{fd, events, 0};
        // The requested time-out isn't used for the real wait: it is 500 ms while the peer may
        // still send and nothing once it is done. A poll error counts as nothing seen.
        if (poll(&p, 1, quiet_.load() ? 0 : 500) > 0) {
            // Charges the whole step even if the requested time-out was shorter, so a deadline may
            // be overshot by up to one step.
            elapsed_ += step_;
            return true;
        }
        // A negative time-out counts as zero, so virtual time can't run backwards.
        elapsed_ += std::max(timeout, 0ms);
        return false;
    }
    std::chrono::milliseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_);
    }

private:
    const std::atomic<bool>& quiet_;
    std::chrono::milliseconds step_;
    // Mutable because the clock's interface is const, yet waiting and pausing have to advance the
    // time.
    mutable TimePoint::duration elapsed_{};
};

TEST(UdpDripTest, BroadcastReplyDrippedChunkByChunkEndsAtItsMessageDeadline) {
    // Each one-byte chunk comes 2.5 s after the last, inside the window every acknowledgement
    // restarts; without an end to the whole message 300 of them would take 750 s. A reply
    // filling 4096 bytes (five chunks) may take five times four windows of 3 s: 60 s.
    FakePeer peer;
    FakePeer idle;
    SteppingClock clock(peer.Done(), 2500ms);
    UdpSocket client = ClientFor(peer, clock, idle.Port());
    std::size_t served = 0;
    peer.Run([&](FakePeer& p) {
        const auto request = p.Receive();
        ASSERT_TRUE(request);
        // Steps by two to leave a number for the acknowledgement in between. The limit of 300 ends
        // the test even if the client would go on acknowledging.
        for (std::uint16_t seq = 1; served < 300; seq = static_cast<std::uint16_t>(seq + 2)) {
            FrameHeader f;
            f.deviceId = kDevice;
            f.sequence = seq;
            f.chunkIndex = static_cast<std::uint16_t>(served);
            // A count that 300 chunks can't reach, so the message doesn't complete by itself.
            f.chunkCount = 0xFFFF;
            f.command = kCmdReadBlockUdp;
            // One byte a chunk makes at most 300 bytes in a 4096-byte room, so the buffer limit
            // can't end the read and only the deadline can.
            const Bytes one = {0x5A};
            p.Send(request->from, Sealed(f, one));
            ++served;
            if (!p.Receive(600ms))
                return; // no acknowledgement: the client gave up
        }
    });
    std::vector<std::uint8_t> room(4096);
    std::size_t length = 99;
    const int r = ReadBlockUdp(client, kLinkLocalTerminal, kDevice, kBlock, room, length);
    peer.Join();
    EXPECT_EQ(r, kErrUdpNoReply);
    EXPECT_GE(clock.Elapsed(), 60s);
    // Leaves one window of 3 s above the deadline, since time moves in steps of 2.5 s and needn't
    // land on it exactly.
    EXPECT_LT(clock.Elapsed(), 63s);
    // 60 s at 2.5 s a chunk is 24 chunks; 30 leaves some margin and is still far from the 300 the
    // peer would send.
    EXPECT_LT(served, 30u);
}

} // namespace
} // namespace orvane

// The TCP command set end to end against orvane-sim in a test bed: every command, an RS485
// slave reached through its parent's connection, and requests and replies checked byte for
// byte in a tshark capture of the PC's bridge port, decoded by the tests' own frame reader
// with the openssl command as the cipher.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/result_codes.h"
#include "link/frame/cipher.h"
#include "link/frame/frame.h"
#include "link/records/config_blocks.h"
#include "link/records/device_family.h"
#include "link/tcp/command_codes.h"
#include "link/tcp/device_commands.h"
#include "link/tcp/fingerprint_commands.h"
#include "link/tcp/log_commands.h"
#include "support/wire_frames.h"
#include "tcp_bed.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Fixes the third argument of test::Pattern at 29. The call has to be qualified: this two-argument
// overload hides the one brought in by the using directive, so an unqualified call with three
// arguments would not compile.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
    return test::Pattern(n, seed, 29);
}

// Serves requests and replies alike, so flags must be 1 in both directions. The checks are
// EXPECTs: a broken frame is reported and the calling loop goes on to the next one.
void ExpectSound(const DecodedRequest& f) {
    EXPECT_TRUE(f.startCodeOk);
    EXPECT_TRUE(f.endCodeOk);
    EXPECT_TRUE(f.ChecksumOk());
    EXPECT_EQ(f.flags, 1);
}

// The payloads of the replies in `frames`, one per reply (chunks joined).
std::vector<Bytes> ReplyPayloads(const std::vector<DecodedRequest>& frames) {
    std::vector<Bytes> replies;
    for (const DecodedRequest& f : frames) {
        // Chunk 0 opens a new reply and later chunks are appended to it, so chunk indexes 0, 1, 2,
        // 0 give two replies. The first frame passed in must have index 0, or back() would be
        // called on an empty vector. A reply without payload still gets its own empty entry, which
        // keeps positions in step with the order of the replies.
        if (f.chunkIndex == 0)
            replies.emplace_back();
        replies.back().insert(replies.back().end(), f.payload.begin(), f.payload.end());
    }
    return replies;
}

// Adds nothing of its own; the name groups the tests. From TcpBedTest they inherit a TearDown that
// checks the simulator logs, so a test whose own checks pass still fails if a simulator ended or
// logged a crash.
class TcpCommandNet : public TcpBedTest {};

// Takes one terminal of type 1 through identity, status, reading and writing, then one of type 4
// through identity and reading. Blocks read over the link are compared with StoredBlock, the
// simulator's own copy, so a mistake shared by the client's read and write paths would still show.
TEST_F(TcpCommandNet, IdentityStatusAndConfigurationBlocks) {
    constexpr std::uint32_t kB = 0x20050001, kA = 0x20050002;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20050001", "deviceType": 1, "ip": "198.18.1.10"},
        {"deviceId": "0x20050002", "deviceType": 4, "ip": "198.18.1.11"}]})");

    // Identity is asked before the client knows the ID: its frames carry 0.
    TcpLink link = Connect("198.18.1.10", 0);
    Identity id;
    ASSERT_EQ(ReadIdentity(link, id), kLinkOk);
    EXPECT_EQ(id.deviceId, kB);
    EXPECT_EQ(id.deviceType, 1);
    link.deviceId = id.deviceId;
    EXPECT_EQ(CheckStatus(link), kLinkOk);

    // The buffer is larger than the block and is reused for several reads, so the valid bytes are
    // the first `length` ones. Bytes past that may be left from an earlier read and must stay out
    // of comparisons.
    Bytes room(SystemBlock80::kSize + 100);
    std::uint32_t length = 0;
    ASSERT_EQ(ReadConfigBlock(link, kInfoBlockB, room, length), kLinkOk);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + length), StoredBlock(kB, kInfoBlockB));
    ASSERT_EQ(ReadConfigBlock(link, kConfigBlockB, room, length), kLinkOk);
    // Must be fatal: the decode further down takes exactly kSize bytes from the front of the
    // buffer, and after a shorter reply it would mix in bytes of the information block read
    // before.
    ASSERT_EQ(length, SystemBlock80::kSize);
    const Bytes before(room.begin(), room.begin() + length);
    EXPECT_EQ(before, StoredBlock(kB, kConfigBlockB));

    // Read, modify, write: the terminal keeps the new block, every other byte as it was.
    auto block = SystemBlock80::Decode(std::span(room).first<SystemBlock80::kSize>());
    // Two fields change in the decoded copy, and Encode then gives the complete block again. The
    // write sends the block as a whole, so both the stored copy and the read-back can be compared
    // with it in one step.
    block.dhcp = 1;
    block.serverPort = 7010;
    const Bytes changed = block.Encode();
    ASSERT_EQ(WriteConfigBlock(link, kConfigBlockB, changed), kLinkOk);
    EXPECT_EQ(StoredBlock(kB, kConfigBlockB), changed);
    ASSERT_EQ(ReadConfigBlock(link, kConfigBlockB, room, length), kLinkOk);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + length), changed);

    // A block of the wrong length or one the terminal lacks is refused, and nothing changes.
    EXPECT_EQ(WriteConfigBlock(link, kConfigBlockB, Pattern(100, 1)), kErrStatus);
    // The refused read may leave `room` and `length` in an unknown state, so what follows compares
    // the stored copy with `changed` and does not look at the buffer.
    EXPECT_EQ(ReadConfigBlock(link, 99, room, length), kErrStatus);
    EXPECT_EQ(StoredBlock(kB, kConfigBlockB), changed);
    TcpClose(link);

    TcpLink a = Connect("198.18.1.11", 0);
    ASSERT_EQ(ReadIdentity(a, id), kLinkOk);
    EXPECT_EQ(id.deviceId, kA);
    EXPECT_EQ(id.deviceType, 4);
    a.deviceId = kA;
    // The explicit std::pair in the first entry gives the list its element type; the other two
    // entries are converted to it. The sizes 168, 204 and 144 are written out as literals, so a
    // change to a block's size shows up here.
    for (const auto& [blockId, size] : {std::pair{kInfoBlockA, std::size_t{168}},
                                        {kConfigBlockA, std::size_t{204}},
                                        {kRs485BlockA, std::size_t{144}}}) {
        ASSERT_EQ(ReadConfigBlock(a, blockId, room, length), kLinkOk) << blockId;
        EXPECT_EQ(length, size);
        EXPECT_EQ(Bytes(room.begin(), room.begin() + length), StoredBlock(kA, blockId));
    }
}

// Covers given records compared byte for byte, generated records fetched in batches, and an empty
// log. The device type passed to ReadEventLog selects the record format: 16 bytes for type 1, 24
// bytes for types 4 and 11.
TEST_F(TcpCommandNet, EventLogsInBatchesUpToTheCount) {
    constexpr std::uint32_t kGiven = 0x20050011, kGenerated = 0x20050012, kEmpty = 0x20050013;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20050011", "deviceType": 1, "ip": "198.18.1.10", "events": [
            {"code": 1, "byte1": 9, "attendance": 2, "time": 1700000100, "user": 42,
             "device": "0x20050011"},
            {"code": 27, "time": 1700000200, "user": 43},
            {"code": 255, "attendance": 65535, "time": 4294967295, "user": 4294967295}]},
        {"deviceId": "0x20050012", "deviceType": 4, "ip": "198.18.1.11", "batchSize": 100,
         "events": {"generate": 1000, "seed": 7}},
        {"deviceId": "0x20050013", "deviceType": 11, "ip": "198.18.1.12", "events": []}]})");

    // Given records, laid out here by hand from the documented offsets.
    Bytes expected(48, 0);
    // Writes record i at offset 16 * i: code at 0, byte1 at 1, attendance at 2, time at 4, user at
    // 8 and device at 12. Record 2 therefore starts at byte 32 and its device field ends at byte
    // 48, the size of the buffer.
    auto put = [&](std::size_t i, std::uint8_t code, std::uint8_t b1, std::uint16_t attendance,
                   std::uint32_t time, std::uint32_t user, std::uint32_t device) {
        expected[16 * i] = code;
        expected[16 * i + 1] = b1;
        Put16(expected, 16 * i + 2, attendance);
        Put32(expected, 16 * i + 4, time);
        Put32(expected, 16 * i + 8, user);
        Put32(expected, 16 * i + 12, device);
    };
    put(0, 1, 9, 2, 1700000100, 42, kGiven);
    // The second record leaves out byte1, attendance and device in the terminal's configuration.
    // They are expected as 0, 0xFFFF and 0, so a missing attendance is not zero. The third record
    // puts the largest 32-bit value in time and user, which a signed or narrowed field would
    // spoil.
    put(1, 27, 0, 0xFFFF, 1700000200, 43, 0);
    put(2, 255, 0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    TcpLink link = Connect("198.18.1.10", kGiven);
    EventLog log;
    ASSERT_EQ(ReadEventLog(link, 1, log), kLinkOk);
    EXPECT_EQ(log.count, 3u);
    EXPECT_EQ(log.received, 3u);
    EXPECT_EQ(Bytes(log.records.Span().begin(), log.records.Span().end()), expected);
    // The log cache holds the same newest records; the 24-byte command is not this terminal's.
    Bytes cache(kLogCacheMax);
    ReplyFields reply;
    ASSERT_EQ(ReadLogCache(link, 1, cache, reply), kLinkOk);
    EXPECT_EQ(reply.value, 3u);
    // For three 16-byte records reply.length has to be 48; the rest of the cache buffer is not
    // part of the answer.
    EXPECT_EQ(Bytes(cache.begin(), cache.begin() + reply.length), expected);
    // Passing type 4 to a terminal of type 1 asks for the 24-byte form, and the refusal has a code
    // of its own, kErrLogStatus, where a refused block read gives kErrStatus.
    EXPECT_EQ(ReadLogCache(link, 4, cache, reply), kErrLogStatus);
    TcpClose(link);

    // 1000 generated records in batches of 100, and an empty log, watched on the wire.
    auto capture = CapturePc();
    // The capture is started before this connection opens and stopped after both links are closed,
    // so both conversations are recorded from start to end. They are found in the order of
    // connecting: wire[0] is the generated log, wire[1] the empty one.
    link = Connect("198.18.1.11", kGenerated);
    ASSERT_EQ(ReadEventLog(link, 4, log), kLinkOk);
    TcpClose(link);
    EXPECT_EQ(log.count, 1000u);
    EXPECT_EQ(log.received, 1000u);
    const Bytes first(log.records.Span().begin(), log.records.Span().end());
    // 1000 records of 24 bytes. The check is fatal because the loop below reads at computed
    // offsets up to the last record.
    ASSERT_EQ(first.size(), 24000u);
    // Starts at 1 because each record is compared with the one before it: for i = 1 the time at
    // byte 28 must be greater than the time at byte 4. Equal times fail too. The producer at
    // offset 12 is either 0 or the terminal's own ID.
    for (std::size_t i = 1; i < 1000; ++i) {
        EXPECT_GT(Get32(first, 24 * i + 4), Get32(first, 24 * (i - 1) + 4)) << "record " << i;
        const std::uint32_t producer = Get32(first, 24 * i + 12);
        EXPECT_TRUE(producer == 0 || producer == kGenerated) << "record " << i;
    }
    link = Connect("198.18.1.12", kEmpty);
    EventLog empty;
    ASSERT_EQ(ReadEventLog(link, 11, empty), kLinkOk);
    EXPECT_EQ(empty.count, 0u);
    TcpClose(link);
    const auto wire = capture->StopTcp();
    ASSERT_EQ(wire.size(), 2u);

    const auto requests = FramesOf(wire[0].fromClient);
    // One request for the count and ten for batches of 100 records. A client that asked once more
    // after the last full batch would send a twelfth.
    ASSERT_EQ(requests.size(), 11u);
    EXPECT_EQ(requests[0].command, kCmdEventCount);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        ExpectSound(requests[i]);
        EXPECT_EQ(requests[i].frameSize, 40u);
        EXPECT_EQ(requests[i].command, kCmdReadEvents24);
        // The first batch request carries 0 and the following ones carry 1, so the parameter tells
        // a start from a continuation and is not a batch number.
        EXPECT_EQ(requests[i].param, i == 1 ? 0 : 1) << "batch " << i;
    }
    const auto replies = FramesOf(wire[0].fromServer);
    std::size_t batches = 0;
    Bytes joined;
    for (const DecodedRequest& f : replies) {
        ExpectSound(f);
        EXPECT_EQ(f.deviceId, kGenerated);
        if (f.command != kCmdReadEvents24)
            continue;
        // Value and chunk count are checked on the first chunk, so a batch split into several
        // chunks would still be counted once. A batch of 100 records is 2400 bytes in one chunk,
        // although the client splits its own data at 2048: replies do not follow the chunk size of
        // requests.
        if (f.chunkIndex == 0) {
            ++batches;
            EXPECT_EQ(f.value, 100u);
            EXPECT_EQ(f.chunkCount, 1u); // 2400 bytes: one chunk
        }
        joined.insert(joined.end(), f.payload.begin(), f.payload.end());
    }
    EXPECT_EQ(batches, 10u);
    // The ten payloads joined in wire order must equal what ReadEventLog returned, which shows
    // that no record was lost, repeated or moved while the batches were put together.
    EXPECT_EQ(joined, first);

    // An empty log: the count, then one first batch, nothing more.
    const auto emptyRequests = FramesOf(wire[1].fromClient);
    ASSERT_EQ(emptyRequests.size(), 2u);
    EXPECT_EQ(emptyRequests[0].command, kCmdEventCount);
    EXPECT_EQ(emptyRequests[1].command, kCmdReadEvents24);
    EXPECT_EQ(emptyRequests[1].param, 0);

    // The same seed gives the same log on the next connection.
    link = Connect("198.18.1.11", kGenerated);
    ASSERT_EQ(ReadEventLog(link, 4, log), kLinkOk);
    // `log` still held the first download, so equality also shows that the second one replaced the
    // old records and did not add to them.
    EXPECT_EQ(Bytes(log.records.Span().begin(), log.records.Span().end()), first);
}

// Runs the fingerprint commands on one connection, then repeats the dump and the image scan on a
// second terminal with 25 templates and an image of odd width. Trace mode has to be over and its
// leftovers read before the next command, because results and replies share the same stream.
TEST_F(TcpCommandNet, FingerprintImageTemplatesTraceAndIdentify) {
    constexpr std::uint32_t kId = 0x20050021, kMany = 0x20050022;
    const Bytes data = Pattern(kTemplateDataSize, 3);
    // The raw string is closed and reopened around Hex(data), which puts the template's bytes into
    // the configuration as hex text. The second template names just a user, so the simulator has
    // to supply the rest.
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20050021", "deviceType": 1, "ip": "198.18.1.10", "traceIntervalMs": 200,
         "templates": [{"user": 7, "finger": 3, "number": 1, "data": ")" +
          Hex(data) + R"("}, {"user": 8}]},
        {"deviceId": "0x20050022", "deviceType": 1, "ip": "198.18.1.11",
         "templates": {"generate": 25}, "image": {"width": 97, "height": 50}}]})");

    TcpLink link = Connect("198.18.1.10", kId);
    // The image is a whole bitmap file: its own header says so.
    Bytes image(kFingerprintImageMax);
    std::uint32_t length = 0;
    ASSERT_EQ(ScanFingerprintImage(link, image, length), kLinkOk);
    image.resize(length);
    // A bitmap of 8 bits per pixel has 54 bytes of headers and a palette of 256 * 4 = 1024 bytes,
    // so the pixels start at 1078. With 256 * 288 = 73728 pixel bytes the file is 74806 bytes
    // long.
    EXPECT_EQ(length, 1078u + 256 * 288);
    EXPECT_EQ(image[0], 'B');
    EXPECT_EQ(image[1], 'M');
    // These are the standard bitmap header fields: file size at 2, start of the pixels at 10,
    // width at 18, height at 22 and bits per pixel at 28.
    EXPECT_EQ(Get32(image, 2), length);
    EXPECT_EQ(Get32(image, 10), 1078u);
    EXPECT_EQ(Get32(image, 18), 256u);
    EXPECT_EQ(Get32(image, 22), 288u);
    EXPECT_EQ(Get16(image, 28), 8u);

    std::vector<TemplateRecord> templates;
    ASSERT_EQ(DumpTemplates(link, templates), kLinkOk);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].userId, 7u);
    EXPECT_EQ(templates[0].fingerNumber, 3u);
    EXPECT_EQ(templates[0].templateNumber, 1u);
    EXPECT_EQ(Bytes(templates[0].data.begin(), templates[0].data.end()), data);
    EXPECT_EQ(templates[1].userId, 8u);

    // Trace mode: results come by themselves, each whole, until it is turned off.
    ASSERT_EQ(SetTraceMode(link, true), kLinkOk);
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE("trace result " + std::to_string(n));
        TraceResult result;
        ASSERT_EQ(ReceiveTraceResult(link, result), kLinkOk);
        EXPECT_EQ(result.templateData.size(), kTemplateDataSize);
        // The simulator varies the number of matches with the result's number, so the three
        // results carry 1, 2 and 3 matches and the list is parsed at several lengths.
        EXPECT_EQ(result.matches.size(), n % 4);
        // The two bitmap headers together take 54 bytes. The check is fatal because the lines
        // after it read inside them.
        ASSERT_GE(result.bitmap.size(), 54u);
        EXPECT_EQ(result.bitmap[0], 'B');
        EXPECT_EQ(Get32(result.bitmap, 2), result.bitmap.size());
        EXPECT_GE(result.endTimeMs, result.startTimeMs);
    }
    static_cast<void>(SetTraceMode(link, false)); // its result is not used
    std::uint8_t byte = 0;
    // Reads byte by byte until a wait of 600 brings nothing. That is three times the
    // traceIntervalMs of 200, so a mere gap between two results does not pass for the end of the
    // stream. The further wait of 700 must then return 0, meaning no byte came.
    while (TcpReceiveExact(link, {&byte, 1}, 600) == 1) {
        // what was on its way when trace mode ended
    }
    EXPECT_EQ(TcpReceiveExact(link, {&byte, 1}, 700), 0) << "a trace result after trace mode";

    std::array<std::uint8_t, kTemplateDataSize> probe;
    // The probe is the template of user 7 in reverse, so what the terminal reports as identified
    // can be told apart from the template it already stores.
    std::copy(data.rbegin(), data.rend(), probe.begin());
    ASSERT_EQ(Identify(link, probe), kLinkOk);
    ASSERT_EQ(CheckStatus(link), kLinkOk); // the terminal has taken the template by now
    EXPECT_EQ(StoredHex(kId, "identified"), Bytes(probe.begin(), probe.end()));
    TcpClose(link);

    // 25 templates come in several replies; an odd-width image has padded rows.
    link = Connect("198.18.1.11", kMany);
    ASSERT_EQ(DumpTemplates(link, templates), kLinkOk);
    // The vector still held the two templates of the first terminal, so 25 also shows that
    // DumpTemplates replaces the content; appending would give 27.
    ASSERT_EQ(templates.size(), 25u);
    for (std::size_t i = 1; i < templates.size(); ++i)
        EXPECT_GE(templates[i].userId, templates[i - 1].userId);
    // The image was cut to its file length earlier, so the buffer has to be brought back to full
    // size before it is offered as room again.
    image.assign(kFingerprintImageMax, 0);
    ASSERT_EQ(ScanFingerprintImage(link, image, length), kLinkOk);
    // Bitmap rows are padded to a multiple of 4 bytes: 97 becomes 100, and 50 rows take 5000
    // bytes, 6078 with the headers and palette.
    EXPECT_EQ(length, 1078u + 100 * 50);
}

TEST_F(TcpCommandNet, AccessControlPartsThreeTwoOneAndTheRs485TestConfiguration) {
    constexpr std::uint32_t kId = 0x20050031;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20050031", "deviceType": 1, "ip": "198.18.1.10",
         "accessControl": [{"count": 11}, {"count": 22, "size": 1000}, {"count": 33}]}]})");

    auto capture = CapturePc();
    TcpLink link = Connect("198.18.1.10", kId);
    AccessControlSet set;
    ASSERT_EQ(ReadAccessControlSet(link, set), kLinkOk);
    ASSERT_EQ(SetRs485TestConfig(link), kLinkOk);
    TcpClose(link);
    const auto wire = capture->StopTcp();
    ASSERT_EQ(wire.size(), 1u);
    ASSERT_TRUE(wire[0].complete);

    EXPECT_EQ(set.counts, (std::array<std::uint32_t, 3>{11, 22, 33}));
    const auto requests = FramesOf(wire[0].fromClient);
    // Three requests for the access-control parts, then two for the RS485 test configuration: its
    // announcement and its data.
    ASSERT_EQ(requests.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        ExpectSound(requests[i]);
        EXPECT_EQ(requests[i].command, kCmdReadAccessControl);
        EXPECT_EQ(requests[i].param, 3 - i);
    }
    // Each reply's payload went to its own area, the rest of the area stays zero.
    std::vector<DecodedRequest> acReplies;
    // The same connection also carries the replies to the RS485 configuration, so they are
    // filtered out before payloads are matched to parts by position.
    for (const DecodedRequest& f : FramesOf(wire[0].fromServer)) {
        if (f.command == kCmdReadAccessControl)
            acReplies.push_back(f);
    }
    const auto payloads = ReplyPayloads(acReplies);
    ASSERT_EQ(payloads.size(), 3u);
    // Parts are requested as 3, 2, 1 but stored in ascending order, so reply 0 belongs to parts[2]
    // and reply 2 to parts[0].
    const std::size_t partOfReply[] = {2, 1, 0};
    for (std::size_t r = 0; r < 3; ++r) {
        const std::size_t part = partOfReply[r];
        SCOPED_TRACE("part " + std::to_string(part + 1));
        const Bytes& area = set.parts[part];
        ASSERT_LE(payloads[r].size(), area.size());
        EXPECT_EQ(Bytes(area.begin(), area.begin() + payloads[r].size()), payloads[r]);
        EXPECT_TRUE(std::all_of(area.begin() + payloads[r].size(), area.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
    // Reply 1 is part 2, which is configured with 1000 bytes. Reply 0 is part 3, which has no
    // configured size and fills its area completely.
    EXPECT_EQ(payloads[1].size(), 1000u);
    EXPECT_EQ(payloads[0].size(), AccessControlSet::kPartSize[2]);
    // The assembled record has each count before its area.
    const Bytes record = set.Encode();
    // The offsets follow from the area sizes: 4 bytes of count and 29696 of area put the second
    // count at 29700, and another 4 + 9728 put the third at 39432.
    EXPECT_EQ(Get32(record, 0), 11u);
    EXPECT_EQ(Get32(record, 29700), 22u);
    EXPECT_EQ(Get32(record, 39432), 33u);

    // The RS485 test configuration: announced as 64 bytes, then the record the terminal keeps.
    EXPECT_EQ(requests[3].command, kCmdSetRs485Test);
    EXPECT_EQ(requests[3].value, 64u);
    // The announcement gives the size in `value` and has no payload; the 64 bytes follow in a
    // frame of their own.
    EXPECT_EQ(requests[3].chunkLength, 0u);
    EXPECT_EQ(requests[4].command, kCmdSetRs485Test);
    EXPECT_EQ(requests[4].chunkLength, 64u);
    Bytes expected(64, 0);
    // Three 32-bit numbers at offsets 0, 4 and 20 and four single bytes from offset 24. The
    // remaining bytes must be zero on the wire and in the terminal's copy.
    Put32(expected, 0, 115200);
    Put32(expected, 4, 5);
    Put32(expected, 20, 2048);
    expected[24] = 192;
    expected[25] = 168;
    expected[26] = 10;
    expected[27] = 102;
    EXPECT_EQ(requests[4].payload, expected);
    EXPECT_EQ(StoredHex(kId, "rs485Test"), expected);
}

// The connection goes to the parent's address, and the device ID in the frames decides which
// terminal answers.
TEST_F(TcpCommandNet, SlaveIsReachedThroughItsParentWithItsOwnId) {
    constexpr std::uint32_t kParent = 0x20050041, kSlave = 31, kSlave0 = 32;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20050041", "deviceType": 1, "ip": "198.18.1.10",
         "slaves": [{"deviceId": 31, "deviceType": 4}, {"deviceId": 32, "deviceType": 0}]}]})");

    auto capture = CapturePc();
    TcpLink link = Connect("198.18.1.10", kSlave);
    Identity id;
    ASSERT_EQ(ReadIdentity(link, id), kLinkOk);
    EXPECT_EQ(id.deviceId, kSlave);
    EXPECT_EQ(id.deviceType, 4);
    Bytes room(512);
    std::uint32_t length = 0;
    ASSERT_EQ(ReadConfigBlock(link, kConfigBlockA, room, length), kLinkOk);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + length), StoredBlock(kSlave, kConfigBlockA));
    const Bytes rs485 = Pattern(144, 5);
    ASSERT_EQ(WriteConfigBlock(link, kRs485BlockA, rs485), kLinkOk);
    TcpClose(link);
    EXPECT_EQ(StoredBlock(kSlave, kRs485BlockA), rs485);
    // An empty result means that the parent holds no such block, so the write went to the slave
    // and left no copy with the parent.
    EXPECT_TRUE(StoredBlock(kParent, kRs485BlockA).empty());

    // Another slave on the same line; an unknown ID reaches the parent itself.
    link = Connect("198.18.1.10", kSlave0);
    ASSERT_EQ(ReadIdentity(link, id), kLinkOk);
    EXPECT_EQ(id.deviceId, kSlave0);
    EXPECT_EQ(id.deviceType, 0);
    TcpClose(link);
    link = Connect("198.18.1.10", 0);
    ASSERT_EQ(ReadIdentity(link, id), kLinkOk);
    EXPECT_EQ(id.deviceId, kParent);
    TcpClose(link);
    const auto wire = capture->StopTcp();
    ASSERT_EQ(wire.size(), 3u);

    // Every frame of the first connection, either way, went to the parent's address and
    // carried the slave's ID.
    EXPECT_EQ(wire[0].server, "198.18.1.10:1470");
    const auto requests = FramesOf(wire[0].fromClient);
    const auto replies = FramesOf(wire[0].fromServer);
    EXPECT_EQ(requests.size(), 1u + 1u + 2u); // identity, read, announcement and data
    // The write is answered twice, once for the announcement and once for the data, so four
    // requests bring four replies.
    EXPECT_EQ(replies.size(), 1u + 1u + 2u);
    for (const auto* frames : {&requests, &replies}) {
        for (const DecodedRequest& f : *frames) {
            ExpectSound(f);
            EXPECT_EQ(f.deviceId, kSlave);
        }
    }
}

TEST_F(TcpCommandNet, RequestsAreByteExactOnTheWire) {
    constexpr std::uint32_t kId = 0x20050051;
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": "0x20050051", "deviceType": 1, "ip": "198.18.1.10",
         "blocks": {"200": {"generate": 2049}}}]})");
    // One byte more than a full chunk of 2048, the smallest size that needs a second chunk. The
    // terminal's block 200 is configured with the same 2049 bytes because a write of another
    // length is refused.
    const Bytes data = Pattern(2049, 11);

    auto capture = CapturePc();
    TcpLink link = Connect("198.18.1.10", kId);
    Identity id;
    ASSERT_EQ(ReadIdentity(link, id), kLinkOk);
    ASSERT_EQ(WriteConfigBlock(link, 200, data), kLinkOk);
    TcpClose(link);
    const auto wire = capture->StopTcp();
    ASSERT_EQ(wire.size(), 1u);
    ASSERT_TRUE(wire[0].complete);
    EXPECT_EQ(StoredBlock(kId, 200), data);

    // Identity and announcement are 40 bytes each; the data goes as two chunks of header,
    // padded payload and trailer: 2048 and 1 bytes.
    const Bytes& sent = wire[0].fromClient;
    // The single byte of the second chunk is padded to 16, while 2048 needs no padding. The sum is
    // 40 + 40 + 2088 + 56 = 2224 bytes.
    EXPECT_EQ(sent.size(), 40u + 40u + (32u + 2048u + 8u) + (32u + 16u + 8u));
    const auto frames = FramesOf(sent);
    ASSERT_EQ(frames.size(), 4u);
    // One row per frame in sending order. Both data frames repeat the total of 2049 in `value`;
    // their own size is in chunkLength, which counts the bytes before padding.
    const struct {
        std::uint16_t command, param;
        std::uint32_t value;
        std::uint16_t chunkIndex, chunkCount;
        std::uint32_t chunkLength;
        std::size_t frameSize;
    } expected[] = {
        {kCmdIdentity, 0, 0, 0, 1, 0, 40},
        {kCmdWriteBlock, 200, 2049, 0, 1, 0, 40},
        {kCmdWriteBlock, 200, 2049, 0, 2, 2048, 2088},
        {kCmdWriteBlock, 200, 2049, 1, 2, 1, 56},
    };
    Bytes written;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const DecodedRequest& f = frames[i];
        ExpectSound(f);
        EXPECT_EQ(f.deviceId, kId);
        EXPECT_EQ(f.sequence, 0);
        EXPECT_EQ(f.command, expected[i].command);
        EXPECT_EQ(f.param, expected[i].param);
        EXPECT_EQ(f.value, expected[i].value);
        EXPECT_EQ(f.extra, 0u);
        EXPECT_EQ(f.chunkIndex, expected[i].chunkIndex);
        EXPECT_EQ(f.chunkCount, expected[i].chunkCount);
        EXPECT_EQ(f.chunkLength, expected[i].chunkLength);
        EXPECT_EQ(f.frameSize, expected[i].frameSize);
        // Identity and announcement have empty payloads, so joining the payloads of the four
        // frames gives just the written data.
        written.insert(written.end(), f.payload.begin(), f.payload.end());
    }
    EXPECT_EQ(written, data);

    // The terminal's replies: identity with its ID and type, then one status per step.
    const auto replies = FramesOf(wire[0].fromServer);
    // Four request frames bring three replies, because the two data chunks are answered together
    // by one status.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].value, kId);
    EXPECT_EQ(replies[0].extra, 1u);
    for (const DecodedRequest& r : replies) {
        ExpectSound(r);
        EXPECT_EQ(r.frameSize, 40u);
        EXPECT_EQ(r.param, 0u);
    }
}

} // namespace
} // namespace orvane

// Terminals that misbehave on purpose (orvane-sim's TCP faults): every command against each
// gives its clean result code without hanging, the simulator survives all of them, and
// nothing is written where it does not belong.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/result_codes.h"
#include "link/tcp/device_commands.h"
#include "link/tcp/fingerprint_commands.h"
#include "link/tcp/log_commands.h"
#include "link/tcp/tcp_frames.h"
#include "support/counting_clock.h"
#include "tcp_bed.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The fault of each terminal; all live in one simulator, at 198.18.6.<last octet>.
constexpr const char* kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 501, "ip": "198.18.6.1", "host": "bad", "tcpFaults": {"status": 5}},
    {"deviceId": 502, "ip": "198.18.6.2", "host": "bad", "tcpFaults": {"badChecksum": true}},
    {"deviceId": 503, "ip": "198.18.6.3", "host": "bad", "tcpFaults": {"badEndCode": true}},
    {"deviceId": 504, "ip": "198.18.6.4", "host": "bad", "tcpFaults": {"strayBytes": 1000}},
    {"deviceId": 505, "ip": "198.18.6.5", "host": "bad", "tcpFaults": {"strayBytes": 70000}},
    {"deviceId": 506, "ip": "198.18.6.6", "host": "bad", "tcpFaults": {"chunk4097": true}},
    {"deviceId": 507, "ip": "198.18.6.7", "host": "bad", "traceIntervalMs": 50,
     "tcpFaults": {"cutPayload": true}},
    {"deviceId": 508, "ip": "198.18.6.8", "host": "bad",
     "tcpFaults": {"claimedCount": 4000000000}},
    {"deviceId": 509, "ip": "198.18.6.9", "host": "bad", "events": {"generate": 10},
     "tcpFaults": {"claimedCount": 5000}},
    {"deviceId": 510, "ip": "198.18.6.10", "host": "bad", "templates": {"generate": 3},
     "tcpFaults": {"claimedCount": 30}},
    {"deviceId": 511, "ip": "198.18.6.11", "host": "bad", "events": {"generate": 10},
     "tcpFaults": {"emptyBatches": true}},
    {"deviceId": 512, "ip": "198.18.6.12", "host": "bad", "tcpFaults": {"closeAfterBytes": 20}},
    {"deviceId": 513, "ip": "198.18.6.13", "host": "bad",
     "tcpFaults": {"closeAfterBytes": 5000}},
    {"deviceId": 514, "ip": "198.18.6.14", "host": "bad", "tcpFaults": {"refuse": true}},
    {"deviceId": 515, "ip": "198.18.6.15", "host": "bad", "image": {"width": 640, "height": 480}},
    {"deviceId": 516, "ip": "198.18.6.16", "host": "bad"},
    {"deviceId": 517, "ip": "198.18.6.17", "host": "bad", "tcpFaults": {"status": 5}},
    {"deviceId": 518, "ip": "198.18.6.18", "host": "bad",
     "accessControl": [{}, {}, {"size": 50000}]}]})";

constexpr std::int32_t kType = 1; // every terminal here: family B, 16-byte event records

using Operation = std::function<int(TcpLink&)>;

// This and the following wrappers give the commands one signature, so a table row can name any of
// them. Output values are dropped and just the result code is kept. The trailing underscore keeps
// the name apart from the type Identity.
int Identity_(TcpLink& l) {
    Identity id;
    return ReadIdentity(l, id);
}
int Status(TcpLink& l) {
    return CheckStatus(l);
}
int EventCount(TcpLink& l) {
    std::uint32_t count = 0;
    return ReadEventRecordCount(l, count);
}
int Events(TcpLink& l) {
    EventLog log;
    return ReadEventLog(l, kType, log);
}
int LogCache(TcpLink& l) {
    Bytes room(kLogCacheMax);
    ReplyFields reply;
    return ReadLogCache(l, kType, room, reply);
}
// 16384 bytes are more than the 12288 of the stored block 80, so a kErrReplyTooLong in a row comes
// from the terminal's fault and not from a tight buffer.
int ReadBlock(TcpLink& l) {
    Bytes room(16384);
    std::uint32_t length = 0;
    return ReadConfigBlock(l, 80, room, length);
}
// The length matches the stored block, so a refusal is not caused by a wrong size. The uniform
// fill makes it easy to see afterwards whether the data reached the terminal.
int WriteBlock(TcpLink& l) {
    return WriteConfigBlock(l, 80, Bytes(12288, 0x5A));
}
int Image(TcpLink& l) {
    Bytes room(kFingerprintImageMax);
    std::uint32_t length = 0;
    return ScanFingerprintImage(l, room, length);
}
int Templates(TcpLink& l) {
    std::vector<TemplateRecord> templates;
    return DumpTemplates(l, templates);
}
int TraceOn(TcpLink& l) {
    return SetTraceMode(l, true);
}
// Trace mode has to be on before a result can arrive. If switching it on fails, that code is
// returned and no result is waited for.
int TraceResult_(TcpLink& l) {
    if (const int r = SetTraceMode(l, true); r != kLinkOk)
        return r;
    TraceResult result;
    return ReceiveTraceResult(l, result);
}
int AccessControl(TcpLink& l) {
    AccessControlSet set;
    return ReadAccessControlSet(l, set);
}
int Rs485Test(TcpLink& l) {
    return SetRs485TestConfig(l);
}
int Identify_(TcpLink& l) {
    return Identify(l, {});
}

// Adds nothing of its own; the inherited TearDown is what shows, after the faults have run, that
// the simulator is still alive and logged no crash.
class TcpHostileNet : public TcpBedTest {};

// Runs the table against a single bed, then checks a refused connection, the block behind the
// refused write and a terminal without faults. The order matters: the last two checks have meaning
// only after the faulty exchanges.
TEST_F(TcpHostileNet, EveryFaultGivesItsResultInTime) {
    Start(kSite);
    // One fault can give different codes, depending on the command. Status 5 is kErrStatus for
    // block commands, kErrTcpReceive for the event count, event log and trace mode, kErrLogStatus
    // for the log cache, and no error for the template dump. The write has terminal 517 to itself,
    // so its stored block can be examined later.
    const struct {
        const char* what;
        std::uint32_t id;
        Operation op;
        int expected;
    } rows[] = {
        {"status 5: identity", 501, Identity_, kErrStatus},
        {"status 5: status check", 501, Status, kErrStatus},
        {"status 5: event count", 501, EventCount, kErrTcpReceive},
        {"status 5: event log", 501, Events, kErrTcpReceive},
        {"status 5: log cache", 501, LogCache, kErrLogStatus},
        {"status 5: block read", 501, ReadBlock, kErrStatus},
        {"status 5: block write announcement", 517, WriteBlock, kErrStatus},
        {"status 5: image", 501, Image, kErrStatus},
        {"status 5: template dump does not look at it", 501, Templates, kLinkOk},
        {"status 5: trace on", 501, TraceOn, kErrTcpReceive},
        {"status 5: access control", 501, AccessControl, kErrStatus},
        {"status 5: RS485 test configuration", 501, Rs485Test, kErrStatus},
        {"status 5: identify", 501, Identify_, kErrStatus},
        {"bad checksum: identity", 502, Identity_, kErrChecksum},
        {"bad checksum: block read", 502, ReadBlock, kErrChecksum},
        {"bad end code: status check", 503, Status, kErrBadFrame},
        {"bad end code: block read", 503, ReadBlock, kErrBadFrame},
        {"1000 stray bytes: identity", 504, Identity_, kLinkOk},
        {"1000 stray bytes: both replies of a write", 504, WriteBlock, kLinkOk},
        {"70000 stray bytes: no start code within the hunt", 505, Identity_, kErrBadFrame},
        {"chunk of 4097: block read", 506, ReadBlock, kErrReplyTooLong},
        {"chunk of 4097: image", 506, Image, kErrReplyTooLong},
        {"chunk of 4097: a short reply has no payload", 506, Identity_, kLinkOk},
        {"cut in the payload: block read", 507, ReadBlock, kErrTcpTimeout},
        {"cut in the payload: trace result", 507, TraceResult_, kErrTcpTimeout},
        {"count of 4e9: event log", 508, Events, kErrReplyTooLong},
        {"count of 4e9: template dump", 508, Templates, kErrReplyTooLong},
        {"count 5000, 10 records sent", 509, Events, kErrTcpTimeout},
        {"30 templates claimed, 3 sent", 510, Templates, kErrTcpTimeout},
        {"endless empty batches", 511, Events, kErrTcpTimeout},
        {"closed after 20 bytes: identity", 512, Identity_, kErrTcpTimeout},
        {"closed after 5000 bytes: block read", 513, ReadBlock, kErrTcpTimeout},
        {"image larger than its room", 515, Image, kErrReplyTooLong},
        {"access-control part larger than its area", 518, AccessControl, kErrReplyTooLong},
        {"well-behaved terminal beside them", 516, Events, kLinkOk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The last octet is the device ID less 500, so 517 is reached at 17. A new terminal in the
        // site has to keep to this numbering.
        const std::string address = "198.18.6." + std::to_string(row.id - 500);
        // Each row opens its own connection, so unread bytes of a broken reply cannot be taken for
        // the start of the next row's reply. A wrong code is an EXPECT failure, and the remaining
        // rows still run.
        TcpLink link = Connect(address, row.id);
        EXPECT_EQ(row.op(link), row.expected);
    }

    // Refused connections fail at once: the connect wait does not run out.
    const CountingClock clock;
    TcpLink link;
    // The clock has to be set before connecting for its count to cover the connect wait. It is
    // declared before the link, so it is destroyed later and the pointer stays valid for the
    // link's lifetime.
    link.clock = &clock;
    EXPECT_EQ(TcpConnect(link, "198.18.6.14", kPcAddress, kCommandPort), kErrConnect);
    // The error code alone would not tell a refusal from a wait that ran out; zero timeouts on the
    // counting clock does.
    EXPECT_EQ(clock.TimeOuts(), 0);

    // A refused announcement stored nothing; the simulator still answers.
    EXPECT_EQ(StoredBlock(517, 80).size(), 12288u);
    EXPECT_NE(StoredBlock(517, 80), Bytes(12288, 0x5A));
    // Terminal 516 has no fault configured and lives in the same simulator, so its good status
    // shows that the process still serves connections after the misbehaving ones.
    link = Connect("198.18.6.16", 516);
    EXPECT_EQ(Status(link), kLinkOk);
}

// After a refused announcement the client sends nothing more: the capture holds the 40 bytes
// of the announcement alone.
TEST_F(TcpHostileNet, RefusedAnnouncementSendsNoData) {
    // Uses a bed with this one terminal, so the capture holds a single connection and its byte
    // totals belong to the write alone.
    Start(R"({"pc": "198.18.0.1/16", "terminals": [
        {"deviceId": 517, "ip": "198.18.6.17", "tcpFaults": {"status": 5}}]})");
    auto capture = CapturePc();
    TcpLink link = Connect("198.18.6.17", 517);
    // Had the announcement been accepted, 12288 bytes of data would have followed as six chunks of
    // 2048, each 2088 bytes with header and trailer, 12528 in all.
    EXPECT_EQ(WriteBlock(link), kErrStatus);
    TcpClose(link);
    const auto wire = capture->StopTcp();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].fromClient.size(), 40u);
    // The refusal is one frame without payload, a header of 32 bytes and a trailer of 8.
    EXPECT_EQ(wire[0].fromServer.size(), 40u);
}

} // namespace
} // namespace orvane

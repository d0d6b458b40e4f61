// The device command set against a scripted loopback terminal: the requests each command
// sends (decoded by the tests themselves), how replies are taken apart, and how a terminal
// that announces more than it sends, or more than the caller's buffer holds, is stopped.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/result_codes.h"
#include "link/frame/cipher.h"
#include "link/tcp/command_codes.h"
#include "link/tcp/device_commands.h"
#include "link/tcp/fingerprint_commands.h"
#include "link/tcp/log_commands.h"
#include "link/tcp/tcp_frames.h"
#include "support/counting_clock.h"
#include "support/fake_terminal.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"
#include "support/virtual_clock.h"
#include "support/wire_frames.h"

namespace orvane {
namespace {

using test::Bytes;
using test::DecodedRequest;
using test::FakeTerminal;
using test::Join;
using test::ReadBytes;
using test::Reply;
using test::SendBytes;
using test::Short;
using test::Step;
using test::WireFrame;

// How the waits of a case pass: in real time, or in a VirtualClock's time, where a wait that
// sees nothing for half a second ends at once however long it is. The cases that end by a
// time-out run in virtual time; the others must end on what arrived, with no wait running out.
constexpr bool kReal = false;
constexpr bool kVirtual = true;
// A request without payload: the same 32 and 8 bytes that surround each chunk in the frame sizes
// further down.
constexpr std::size_t kRequest = 40;

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    return test::Pattern(n, seed, 13);
}

// What one run left behind. If the connection could not be made, result stays 0 and requests is
// empty; the failure recorded by RunAgainst is then what marks the case.
struct CommandRun {
    int result = 0;
    std::vector<DecodedRequest> requests;
    int timeOuts = 0; // readiness waits of `op` that ran out
};

// Runs `op` on a link to a terminal playing `script`, then decodes every request it received.
CommandRun RunAgainst(std::vector<Step> script, const std::function<int(TcpLink&)>& op,
                      bool virtualTime = kReal, std::uint32_t deviceId = 0x0A0B0C0D) {
    FakeTerminal fake(std::move(script));
    // Both clocks exist in every run and are declared before the link, which holds a pointer to
    // one of them, so they are destroyed after it.
    const test::VirtualClock virtualClock;
    const test::CountingClock realClock;
    TcpLink link;
    // The cast gives both branches of the conditional the base pointer type, which two different
    // clock types would not settle on by themselves.
    link.clock = virtualTime ? static_cast<const Clock*>(&virtualClock) : &realClock;
    const auto timeOuts = [&] {
        return virtualTime ? virtualClock.TimeOuts() : realClock.TimeOuts();
    };
    CommandRun run;
    if (TcpConnect(link, "127.0.0.1", "127.0.0.1", fake.Port()) != 0) {
        ADD_FAILURE() << "cannot connect";
        return run;
    }
    link.deviceId = deviceId;
    // Taken after connecting, so waits of TcpConnect are not charged to op.
    const int before = timeOuts();
    run.result = op(link);
    run.timeOuts = timeOuts() - before;
    TcpClose(link);
    run.requests = test::DecodeRequests(fake.Received());
    return run;
}

class TcpCommandsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the settings are in place before any of
    // these tests opens a link.
    static void SetUpTestSuite() { test::InstallTestLinkSettings(); }
};

TEST_F(TcpCommandsTest, SlaveIsAddressedThroughItsParentWithItsOwnId) {
    // The connection goes to the parent's address; every frame carries the slave's ID.
    const std::uint32_t slaveId = 0x00050001;
    // Two 16-byte records, sent one per reply. Device type 3 reads the 16-byte kind, so the run
    // needs a count request and two batch requests, the three counted below.
    const Bytes records = Pattern(2 * 16, 1);
    const CommandRun run = RunAgainst(
        {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 2)), ReadBytes(kRequest),
         SendBytes(Reply(kCmdReadEvents16, 0, 1, Bytes(records.begin(), records.begin() + 16))),
         ReadBytes(kRequest),
         SendBytes(Reply(kCmdReadEvents16, 0, 1, Bytes(records.begin() + 16, records.end())))},
        [](TcpLink& link) {
            EventLog log;
            return ReadEventLog(link, 3, log);
        },
        1, slaveId);
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.requests.size(), 3u);
    for (const auto& r : run.requests) {
        EXPECT_EQ(r.deviceId, slaveId);
        EXPECT_TRUE(r.ChecksumOk());
    }
}

TEST_F(TcpCommandsTest, ShortCommandsAndTheirStatuses) {
    // Commands differ in what a refusal turns into: a refused identity or status check gives
    // kErrStatus, a refused record count or trace mode on gives kErrTcpReceive, and trace mode off
    // returns 0 even for status 3. Param carries the on or off of the trace mode.
    const struct {
        const char* what;
        Bytes reply;
        std::function<int(TcpLink&)> op;
        std::uint16_t command;
        std::uint16_t param;
        int expected;
    } rows[] = {
        {"identity", Short(kCmdIdentity, 0, 4242, 7, true),
         [](TcpLink& l) {
             Identity id;
             const int r = ReadIdentity(l, id);
             // Folds the check of the two fields into the result: a wrong field turns 0 into -1,
             // which the row does not expect.
             return r == 0 && (id.deviceId != 4242 || id.deviceType != 7) ? -1 : r;
         },
         kCmdIdentity, 0, 0},
        {"identity refused: no device ID", Short(kCmdIdentity, 5, 4242, 7),
         [](TcpLink& l) {
             // Filled in beforehand, so that a refused reply that still carries 4242 and 7 is
             // shown to leave the caller's record untouched.
             Identity id{1, 2};
             const int r = ReadIdentity(l, id);
             return id.deviceId == 1 && id.deviceType == 2 ? r : -1;
         },
         kCmdIdentity, 0, kErrStatus},
        {"status check", Short(kCmdStatusCheck, 0, 0), CheckStatus, kCmdStatusCheck, 0, 0},
        {"status check refused", Short(kCmdStatusCheck, 1, 0), CheckStatus, kCmdStatusCheck, 0,
         kErrStatus},
        {"record count refused", Short(kCmdEventCount, 1, 10),
         [](TcpLink& l) {
             std::uint32_t n = 0;
             return ReadEventRecordCount(l, n);
         },
         kCmdEventCount, 0, kErrTcpReceive},
        {"trace mode on", Short(kCmdTraceMode, 0, 0),
         [](TcpLink& l) { return SetTraceMode(l, true); }, kCmdTraceMode, 1, 0},
        {"trace mode on refused", Short(kCmdTraceMode, 3, 0),
         [](TcpLink& l) { return SetTraceMode(l, true); }, kCmdTraceMode, 1, kErrTcpReceive},
        {"trace mode off: status not looked at", Short(kCmdTraceMode, 3, 0),
         [](TcpLink& l) { return SetTraceMode(l, false); }, kCmdTraceMode, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const CommandRun run = RunAgainst({ReadBytes(kRequest), SendBytes(row.reply)}, row.op);
        EXPECT_EQ(run.result, row.expected);
        ASSERT_EQ(run.requests.size(), 1u);
        EXPECT_EQ(run.requests[0].command, row.command);
        EXPECT_EQ(run.requests[0].param, row.param);
        // None of these commands uses the value field; what they have to say travels in param.
        EXPECT_EQ(run.requests[0].value, 0u);
    }
}

TEST_F(TcpCommandsTest, ReplyCommandsChooseTheirCommandAndBoundTheirBuffer) {
    const Bytes cache = Pattern(3000, 5);
    const Bytes image = Pattern(9000, 6);
    std::uint32_t length = 0;
    bool guardIntact = false; // nothing written past the caller's buffer
    const struct {
        const char* what;
        Bytes reply;
        std::function<int(TcpLink&)> op;
        std::uint16_t command;
        std::uint16_t param;
        int expected;
        std::uint32_t length;
    } rows[] = {
        {"log cache, 16-byte terminal", Reply(kCmdReadLogCache16, 0, 8, cache),
         [&](TcpLink& l) {
             test::GuardedBytes room(kLogCacheMax);
             ReplyFields reply;
             // Type 7 must choose the 16-byte command although it is above 4; types 4 and 5 below
             // choose the 24-byte one.
             const int r = ReadLogCache(l, 7, room.Room(), reply);
             guardIntact = room.GuardIntact();
             length = reply.length;
             return r == 0 && reply.value != 8 ? -1 : r;
         },
         kCmdReadLogCache16, 0, 0, 3000},
        {"log cache, 24-byte terminal", Reply(kCmdReadLogCache24, 0, 8, cache),
         [&](TcpLink& l) {
             test::GuardedBytes room(kLogCacheMax);
             ReplyFields reply;
             const int r = ReadLogCache(l, 4, room.Room(), reply);
             guardIntact = room.GuardIntact();
             length = reply.length;
             return r;
         },
         kCmdReadLogCache24, 0, 0, 3000},
        {"log cache refused", Reply(kCmdReadLogCache24, 2, 0, {}),
         [&](TcpLink& l) {
             test::GuardedBytes room(kLogCacheMax);
             ReplyFields reply;
             const int r = ReadLogCache(l, 5, room.Room(), reply);
             guardIntact = room.GuardIntact();
             return r;
         },
         kCmdReadLogCache24, 0, kErrLogStatus, 0},
        {"log cache larger than its room", Reply(kCmdReadLogCache16, 0, 8, Pattern(3073, 1)),
         [&](TcpLink& l) {
             test::GuardedBytes room(kLogCacheMax);
             ReplyFields reply;
             // 3073 bytes do not fit the room, while the 3000 of the first rows do. The reply must
             // be refused with the guard bytes intact, so the length has to be checked before
             // anything past the room is written.
             const int r = ReadLogCache(l, 0, room.Room(), reply);
             guardIntact = room.GuardIntact();
             return r;
         },
         kCmdReadLogCache16, 0, kErrReplyTooLong, 0},
        {"fingerprint image in three chunks", Reply(kCmdScanImage, 0, 0, image),
         [&](TcpLink& l) {
             test::GuardedBytes room(kFingerprintImageMax);
             const int r = ScanFingerprintImage(l, room.Room(), length);
             guardIntact = room.GuardIntact();
             // Compares the stored bytes too, so chunks put together in the wrong order or with a
             // gap fail although the length is right.
             return r == 0 && room.Contents(9000) != Pattern(9000, 6) ? -1 : r;
         },
         kCmdScanImage, 1, 0, 9000},
        {"fingerprint image refused", Reply(kCmdScanImage, 1, 0, {}),
         [&](TcpLink& l) {
             test::GuardedBytes room(kFingerprintImageMax);
             const int r = ScanFingerprintImage(l, room.Room(), length);
             guardIntact = room.GuardIntact();
             return r;
         },
         kCmdScanImage, 1, kErrStatus, 0},
        {"configuration block", Reply(kCmdReadBlock, 0, 0, Pattern(204, 1)),
         [&](TcpLink& l) {
             test::GuardedBytes room(204);
             const int r = ReadConfigBlock(l, 16, room.Room(), length);
             guardIntact = room.GuardIntact();
             return r;
         },
         kCmdReadBlock, 16, 0, 204},
        {"configuration block refused", Reply(kCmdReadBlock, 9, 0, {}),
         [&](TcpLink& l) {
             test::GuardedBytes room(204);
             const int r = ReadConfigBlock(l, 16, room.Room(), length);
             guardIntact = room.GuardIntact();
             return r;
         },
         kCmdReadBlock, 16, kErrStatus, 0},
        {"configuration block larger than its room", Reply(kCmdReadBlock, 0, 0, Pattern(236, 1)),
         [&](TcpLink& l) {
             test::GuardedBytes room(204);
             // 236 bytes for a room of 204: the 32 that do not fit must be refused, not written.
             const int r = ReadConfigBlock(l, 16, room.Room(), length);
             guardIntact = room.GuardIntact();
             return r;
         },
         kCmdReadBlock, 16, kErrReplyTooLong, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Reset for each row, or a command that never reports would pass on the values of the row
        // before. With guardIntact false, an op that did not run fails the check below.
        length = 0;
        guardIntact = false;
        const CommandRun run = RunAgainst({ReadBytes(kRequest), SendBytes(row.reply)}, row.op);
        EXPECT_EQ(run.result, row.expected);
        EXPECT_TRUE(guardIntact) << "written past the caller's buffer";
        ASSERT_EQ(run.requests.size(), 1u);
        EXPECT_EQ(run.requests[0].command, row.command);
        EXPECT_EQ(run.requests[0].param, row.param);
        if (row.expected == 0) {
            EXPECT_EQ(length, row.length);
        }
    }
}

// ---- Event log ----

struct LogCase {
    const char* what;
    std::int32_t deviceType;
    std::uint32_t count;
    // Each batch reply: its announced record count and the records it carries.
    std::vector<std::pair<std::uint32_t, std::size_t>> batches;
    int expected;
    // Whole records credited to the log, which on failure leaves out the batch that failed.
    std::uint32_t received;
    std::size_t requests; // count request included
    // Chooses the clock and is also the expectation: a wait must run out in the virtual rows and
    // in no other.
    bool virtualTime = kReal;
};

TEST_F(TcpCommandsTest, EventLogIsReadInBatchesUntilTheCount) {
    // An announced number above what is still missing is cut down: with count 3, after two records
    // a batch that claims five and carries one completes the log at 3. Carrying two there
    // overfills the room and is refused with received still 2. A batch that claims three of five
    // but carries one is too short and adds nothing. The count 0xFFFFFFFF is refused before any
    // batch is asked for, hence one request.
    const LogCase cases[] = {
        {"empty log still asks for the first batch", 4, 0, {{0, 0}}, 0, 0, 2},
        {"three batches", 4, 5, {{2, 2}, {2, 2}, {1, 1}}, 0, 5, 4},
        {"16-byte records", 1, 3, {{3, 3}}, 0, 3, 2},
        {"batches announce more than the count", 4, 3, {{2, 2}, {5, 1}}, 0, 3, 3},
        {"a batch with more records than room left",
         4,
         3,
         {{2, 2}, {2, 2}},
         kErrReplyTooLong,
         2,
         3},
        {"a batch of 0 records before the count", 4, 5, {{2, 2}, {0, 0}}, kErrTcpTimeout, 2, 3},
        {"a batch shorter than its record count", 4, 5, {{3, 1}}, kErrTcpTimeout, 0, 2},
        {"count far larger than what is sent", 4, 1000, {{2, 2}}, kErrTcpTimeout, 2, 3, kVirtual},
        {"count needing more than one reply could fill", 4, 0xFFFFFFFF, {}, kErrReplyTooLong, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Types below 4 and type 7 keep 16-byte records, the others 24-byte ones. The test works
        // this out itself and so does not borrow the rule from the code under test.
        const std::size_t size = c.deviceType < 4 || c.deviceType == 7 ? 16 : 24;
        const std::uint16_t command = size == 16 ? kCmdReadEvents16 : kCmdReadEvents24;
        std::vector<Step> script = {ReadBytes(kRequest),
                                    SendBytes(Short(kCmdEventCount, 0, c.count))};
        Bytes all;
        for (const auto& [announced, carried] : c.batches) {
            // Seeding with the bytes gathered so far gives each batch different content: with
            // 24-byte records and two in the first batch the seeds are 0 and 48. A batch stored at
            // the wrong place then shows.
            const Bytes records = Pattern(carried * size, static_cast<std::uint8_t>(all.size()));
            all = Join({all, records});
            script.push_back(ReadBytes(kRequest));
            script.push_back(SendBytes(Reply(command, 0, announced, records, 40)));
        }
        EventLog log;
        const CommandRun run = RunAgainst(
            script, [&](TcpLink& l) { return ReadEventLog(l, c.deviceType, log); }, c.virtualTime);
        EXPECT_EQ(run.result, c.expected);
        // Two rows expect kErrTcpTimeout yet run in real time, so that code must come at once from
        // a batch that is empty or too short, without a wait running out.
        EXPECT_EQ(run.timeOuts > 0, c.virtualTime) << "whether a wait ran out";
        EXPECT_EQ(log.count, c.count);
        EXPECT_EQ(log.recordSize, size);
        EXPECT_EQ(log.received, c.received);
        const std::size_t bytes = std::min<std::size_t>(c.received * size, all.size());
        // Leaves out only the row whose count is 0xFFFFFFFF, where records for the full count
        // would take about 103 GB. The other refused row has received 2 and is checked.
        if (c.expected != kErrReplyTooLong || c.received > 0) {
            // The buffer has room for the full count even if less arrives: with count 1000 and two
            // records received it is 24000 bytes long.
            EXPECT_EQ(log.records.size(), std::size_t{c.count} * size);
            EXPECT_EQ(Bytes(log.records.data(), log.records.data() + bytes),
                      Bytes(all.begin(), all.begin() + bytes));
        }
        ASSERT_EQ(run.requests.size(), c.requests);
        EXPECT_EQ(run.requests[0].command, kCmdEventCount);
        for (std::size_t i = 1; i < run.requests.size(); ++i) {
            EXPECT_EQ(run.requests[i].command, command);
            EXPECT_EQ(run.requests[i].param, i == 1 ? 0 : 1);
        }
    }
}

TEST_F(TcpCommandsTest, RefusedEventReadsGiveTheLogCode) {
    EventLog log;
    const CommandRun run =
        RunAgainst({ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 4)),
                    ReadBytes(kRequest), SendBytes(Reply(kCmdReadEvents24, 1, 0, {}))},
                   [&](TcpLink& l) { return ReadEventLog(l, 10, log); });
    // A refused batch has a code of its own, unlike the refused count request, which gives
    // kErrTcpReceive. The count already read stays in the log.
    EXPECT_EQ(run.result, kErrLogStatus);
    EXPECT_EQ(log.count, 4u);
    EXPECT_EQ(log.received, 0u);
}

// ---- Template dump ----

Bytes TemplateBytes(std::uint32_t user, std::uint16_t finger, std::uint8_t number) {
    // A record is a 12-byte head and 384 bytes of data. The head bytes not set here, 6 and 7 and 9
    // to 11, stay zero.
    Bytes r(396, 0);
    test::Put32(r, 0, user);
    test::Put16(r, 4, finger);
    r[8] = number;
    const Bytes data = Pattern(384, static_cast<std::uint8_t>(user));
    std::copy(data.begin(), data.end(), r.begin() + 12);
    return r;
}

TEST_F(TcpCommandsTest, TemplateDumpReadsRepliesWithoutFurtherRequests) {
    const Bytes t1 = TemplateBytes(101, 1, 0);
    const Bytes t2 = TemplateBytes(102, 2, 1);
    const Bytes t3 = TemplateBytes(103, 3, 2);
    // Unlike the event log, a reply that announces more records than are still missing is refused:
    // with count 2 and one record in, a reply announcing two gives kErrReplyTooLong although it
    // carries only one. Bytes count too: one announced record that comes with 792 bytes is
    // refused. The count 0x7FFFFFFF fails before any record is read.
    const struct {
        const char* what;
        std::uint32_t count;
        std::vector<Bytes> replies;
        int expected;
        bool virtualTime;
    } rows[] = {
        {"three templates in two replies",
         3,
         {Reply(kCmdDumpTemplates, 0, 2, Join({t1, t2})), Reply(kCmdDumpTemplates, 0, 1, t3)},
         0,
         kReal},
        {"no templates: nothing more is read", 0, {}, 0, kReal},
        {"more records than announced",
         2,
         {Reply(kCmdDumpTemplates, 0, 1, t1), Reply(kCmdDumpTemplates, 0, 2, t2)},
         kErrReplyTooLong,
         kReal},
        {"more bytes than announced",
         1,
         {Reply(kCmdDumpTemplates, 0, 1, Join({t1, t2}))},
         kErrReplyTooLong,
         kReal},
        {"a reply of 0 records before the count",
         2,
         {Reply(kCmdDumpTemplates, 0, 1, t1), Reply(kCmdDumpTemplates, 0, 0, {})},
         kErrTcpTimeout,
         kReal},
        {"count far larger than what is sent",
         500,
         {Reply(kCmdDumpTemplates, 0, 1, t1)},
         kErrTcpTimeout,
         kVirtual},
        {"count needing more than one reply could fill", 0x7FFFFFFF, {}, kErrReplyTooLong, kReal},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The short reply's status is not looked at.
        std::vector<Step> script = {ReadBytes(kRequest),
                                    SendBytes(Short(kCmdDumpTemplates, 1, row.count))};
        // No ReadBytes between the replies: the terminal sends them one after another on a single
        // request.
        for (const Bytes& reply : row.replies)
            script.push_back(SendBytes(reply));
        std::vector<TemplateRecord> templates;
        const CommandRun run = RunAgainst(
            script, [&](TcpLink& l) { return DumpTemplates(l, templates); }, row.virtualTime);
        EXPECT_EQ(run.result, row.expected);
        // The row with a reply of 0 records expects kErrTcpTimeout with no wait running out, so
        // such a reply must end the dump itself; otherwise a terminal could hold the reader for as
        // long as it sends empty replies.
        EXPECT_EQ(run.timeOuts > 0, row.virtualTime) << "whether a wait ran out";
        ASSERT_EQ(run.requests.size(), 1u);
        EXPECT_EQ(run.requests[0].command, kCmdDumpTemplates);
        if (row.expected == 0) {
            ASSERT_EQ(templates.size(), row.count);
            for (std::size_t i = 0; i < templates.size(); ++i) {
                EXPECT_EQ(templates[i].userId, 101 + i);
                EXPECT_EQ(templates[i].fingerNumber, i + 1);
                EXPECT_EQ(templates[i].templateNumber, i);
                EXPECT_EQ(Bytes(templates[i].data.begin(), templates[i].data.end()),
                          Pattern(384, static_cast<std::uint8_t>(101 + i)));
            }
        } else {
            // Holds also where the first template arrived whole before the failure: the caller
            // gets the full dump or nothing.
            EXPECT_TRUE(templates.empty());
        }
    }
}

// ---- Trace results ----

// A trace result laid out by hand: T template bytes, N entries, B bitmap bytes.
Bytes TraceBytes(std::uint32_t t, std::uint32_t n, std::uint32_t b) {
    // The head is 36 bytes and each entry 12, so 384 template bytes, two entries and a bitmap of
    // 1078 give 36 + 384 + 24 + 1078 = 1522. The bytes of the head not set here stay zero.
    Bytes r(36, 0);
    test::Put32(r, 0, 1000);       // start time
    test::Put32(r, 4, n);          // entries
    test::Put32(r, 8, 0xFFFFFFFE); // match result -2
    test::Put32(r, 12, 1250);      // end time
    // The head names the image length before the template length, while the data come in the other
    // order: template, entries, bitmap.
    test::Put32(r, 20, b);         // image length
    test::Put32(r, 24, t);         // template length
    r = Join({r, Pattern(t, 1)});
    for (std::uint32_t i = 0; i < n; ++i) {
        Bytes e(12);
        test::Put32(e, 0, 500 + i);
        test::Put32(e, 4, i);
        test::Put32(e, 8, 0xFFFFFFFF);
        r = Join({r, e});
    }
    return Join({r, Pattern(b, 2)});
}

TEST_F(TcpCommandsTest, TraceResultsArriveWithoutARequest) {
    const Bytes two = TraceBytes(384, 2, 1078);
    const Bytes none = TraceBytes(10, 0, 54);
    const Bytes claimsMore = TraceBytes(384, 2, 1078);
    // One byte short of what its head adds up to: 1521 instead of 1522. It is announced with its
    // true size of 1521, so only the lengths inside the head give it away.
    const Bytes cut(claimsMore.begin(), claimsMore.end() - 1);
    // In the first rows both messages go out in one step, so the data may already be waiting when
    // the short reply is read, and bytes read along with it must not be lost. A result announced
    // with 100 bytes but sent with 1522 is refused, and so is an announced length of 0xFFFFFFF0
    // before any data follows.
    const struct {
        const char* what;
        std::vector<Step> script;
        int expected;
        std::uint32_t matches;
    } rows[] = {
        {"two entries",
         {SendBytes(
             Join({Short(kCmdTraceResult, 0, two.size()), Reply(kCmdTraceResult, 0, 0, two)}))},
         0,
         2},
        {"no entries: the bitmap follows the template",
         {SendBytes(
             Join({Short(kCmdTraceResult, 0, none.size()), Reply(kCmdTraceResult, 0, 0, none)}))},
         0,
         0},
        {"refused", {SendBytes(Short(kCmdTraceResult, 4, 100))}, kErrTcpReceive, 0},
        {"another command first", {SendBytes(Short(kCmdTraceMode, 0, 100))}, kErrBadFrame, 0},
        {"shorter than its own lengths",
         {SendBytes(
             Join({Short(kCmdTraceResult, 0, cut.size()), Reply(kCmdTraceResult, 0, 0, cut)}))},
         kErrTcpTimeout,
         0},
        {"shorter than its head",
         {SendBytes(
             Join({Short(kCmdTraceResult, 0, 20), Reply(kCmdTraceResult, 0, 0, Pattern(20, 1))}))},
         kErrTcpTimeout,
         0},
        {"longer than announced",
         {SendBytes(Join({Short(kCmdTraceResult, 0, 100), Reply(kCmdTraceResult, 0, 0, two)}))},
         kErrReplyTooLong,
         0},
        {"length beyond one reply message",
         {SendBytes(Short(kCmdTraceResult, 0, 0xFFFFFFF0))},
         kErrReplyTooLong,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TraceResult trace;
        const CommandRun run =
            RunAgainst(row.script, [&](TcpLink& l) { return ReceiveTraceResult(l, trace); });
        EXPECT_EQ(run.result, row.expected);
        // Nothing in the scripts reads, and the link must have sent nothing: the terminal starts
        // this exchange by itself.
        EXPECT_TRUE(run.requests.empty());
        if (row.expected != 0)
            continue;
        EXPECT_EQ(trace.startTimeMs, 1000u);
        EXPECT_EQ(trace.endTimeMs, 1250u);
        // Sent as 0xFFFFFFFE, so the field has to be read as signed.
        EXPECT_EQ(trace.matchResult, -2);
        ASSERT_EQ(trace.matches.size(), row.matches);
        for (std::uint32_t i = 0; i < row.matches; ++i) {
            EXPECT_EQ(trace.matches[i][0], 500 + i);
            EXPECT_EQ(trace.matches[i][1], i);
        }
        EXPECT_EQ(trace.templateData, Pattern(trace.templateData.size(), 1));
        EXPECT_EQ(trace.bitmap, Pattern(trace.bitmap.size(), 2));
    }
}

// ---- Two-step writes ----

TEST_F(TcpCommandsTest, TwoStepWritesAnnounceThenSend) {
    const Bytes block = Pattern(12288, 3);
    const Bytes acks = Short(kCmdWriteBlock, 0, 0);
    // 12288 bytes make six chunks of 2048, each framed by 32 and 8 bytes, 12528 in all. The
    // terminal takes in all of it before its second reply, so a short write would leave the
    // command without an answer.
    const std::size_t blockFrames = 6 * (32 + 2048 + 8);

    // Accepted: announcement with the length, the block in six chunks, a second reply.
    CommandRun run =
        RunAgainst({ReadBytes(kRequest), SendBytes(acks), ReadBytes(blockFrames), SendBytes(acks)},
                   [&](TcpLink& l) { return WriteConfigBlock(l, 80, block); });
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.requests.size(), 7u);
    EXPECT_EQ(run.requests[0].chunkLength, 0u);
    Bytes sent;
    for (const auto& r : run.requests) {
        EXPECT_EQ(r.command, kCmdWriteBlock);
        EXPECT_EQ(r.param, 80);
        // Each frame, the announcement included, carries the length of the whole block and not
        // that of its own chunk.
        EXPECT_EQ(r.value, 12288u);
        sent = Join({sent, r.payload});
    }
    EXPECT_EQ(sent, block);

    // A refused announcement sends no data.
    run = RunAgainst({ReadBytes(kRequest), SendBytes(Short(kCmdWriteBlock, 1, 0))},
                     [&](TcpLink& l) { return WriteConfigBlock(l, 80, block); });
    EXPECT_EQ(run.result, kErrStatus);
    EXPECT_EQ(run.requests.size(), 1u);

    // Refused data.
    run = RunAgainst({ReadBytes(kRequest), SendBytes(acks), ReadBytes(blockFrames),
                      SendBytes(Short(kCmdWriteBlock, 2, 0))},
                     [&](TcpLink& l) { return WriteConfigBlock(l, 80, block); });
    // The command succeeds only if the second reply does too; having sent all the data is not
    // enough.
    EXPECT_EQ(run.result, kErrStatus);
}

TEST_F(TcpCommandsTest, Rs485TestConfigurationIsTheFixedRecord) {
    const Bytes ack = Short(kCmdSetRs485Test, 0, 0);
    const CommandRun run =
        RunAgainst({ReadBytes(kRequest), SendBytes(ack), ReadBytes(32 + 64 + 8), SendBytes(ack)},
                   [](TcpLink& l) { return SetRs485TestConfig(l); });
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.requests.size(), 2u);
    EXPECT_EQ(run.requests[0].command, 0x600);
    EXPECT_EQ(run.requests[0].value, 64u);
    EXPECT_EQ(run.requests[1].value, 64u);
    // Built field by field at fixed offsets; what is not set, 8 to 19 and 28 to 63, must arrive as
    // zero. The announcement and the data frame both carry the record's 64 bytes as value.
    Bytes expected(64, 0);
    test::Put32(expected, 0, 115200);
    test::Put32(expected, 4, 5);
    test::Put32(expected, 20, 2048);
    expected[24] = 192;
    expected[25] = 168;
    expected[26] = 10;
    expected[27] = 102;
    EXPECT_EQ(run.requests[1].payload, expected);
}

TEST_F(TcpCommandsTest, IdentifySendsTheTemplateWithoutAwaitingAReply) {
    std::array<std::uint8_t, 384> templateData{};
    const Bytes pattern = Pattern(384, 8);
    std::copy(pattern.begin(), pattern.end(), templateData.begin());
    // The script ends after the first reply, so an Identify that waited for a second one would
    // fail instead of returning 0.
    CommandRun run = RunAgainst({ReadBytes(kRequest), SendBytes(Short(kCmdIdentify, 0, 0))},
                                [&](TcpLink& l) { return Identify(l, templateData); });
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.requests.size(), 2u);
    EXPECT_EQ(run.requests[0].command, kCmdIdentify);
    // Unlike a block write, the announcement does not tell the length; the 384 comes with the
    // template frame.
    EXPECT_EQ(run.requests[0].value, 0u);
    EXPECT_EQ(run.requests[1].command, kCmdIdentify);
    EXPECT_EQ(run.requests[1].value, 384u);
    EXPECT_EQ(run.requests[1].payload, pattern);

    run = RunAgainst({ReadBytes(kRequest), SendBytes(Short(kCmdIdentify, 6, 0))},
                     [&](TcpLink& l) { return Identify(l, templateData); });
    EXPECT_EQ(run.result, kErrStatus);
    EXPECT_EQ(run.requests.size(), 1u);
}

// ---- Access-control configuration ----

TEST_F(TcpCommandsTest, AccessControlPartsAreReadThreeTwoOne) {
    const Bytes p3 = Pattern(40960, 3);
    const Bytes p2 = Pattern(5000, 2); // shorter than its room: the rest stays zero
    const Bytes p1 = Pattern(29696, 1);
    AccessControlSet set;
    // Each part is a request and a reply of its own. The values 33, 22 and 11 differ so that the
    // record can show which reply each came from.
    CommandRun run =
        RunAgainst({ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 33, p3)),
                    ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 22, p2)),
                    ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 11, p1))},
                   [&](TcpLink& l) { return ReadAccessControlSet(l, set); });
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(run.requests.size(), 3u);
    EXPECT_EQ(run.requests[0].param, 3);
    EXPECT_EQ(run.requests[1].param, 2);
    EXPECT_EQ(run.requests[2].param, 1);
    for (const auto& r : run.requests)
        EXPECT_EQ(r.command, kCmdReadAccessControl);

    // The assembled record, checked at the documented offsets.
    const std::vector<std::uint8_t> file = set.Encode();
    ASSERT_EQ(file.size(), 80396u);
    EXPECT_EQ(test::Get32(file, 0), 11u);
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 29700), p1);
    EXPECT_EQ(test::Get32(file, 29700), 22u);
    EXPECT_EQ(Bytes(file.begin() + 29704, file.begin() + 29704 + 5000), p2);
    // 5000 of 9728 bytes came, so the last 4728 are zero and part 3 keeps its place.
    EXPECT_EQ(Bytes(file.begin() + 29704 + 5000, file.begin() + 39432), Bytes(9728 - 5000, 0));
    EXPECT_EQ(test::Get32(file, 39432), 33u);
    EXPECT_EQ(Bytes(file.begin() + 39436, file.end()), p3);

    // A failure stops at once: part 1 is never asked for.
    run = RunAgainst({ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 33, p3)),
                      ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 7, 0, {}))},
                     [&](TcpLink& l) { return ReadAccessControlSet(l, set); });
    EXPECT_EQ(run.result, kErrStatus);
    EXPECT_EQ(run.requests.size(), 2u);

    // A part larger than its room.
    run = RunAgainst(
        {ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 33, Pattern(40961, 3)))},
        [&](TcpLink& l) { return ReadAccessControlSet(l, set); });
    // One byte above the 40960 that part 3 may hold; the same part at full size was accepted
    // above.
    EXPECT_EQ(run.result, kErrReplyTooLong);
}

} // namespace
} // namespace orvane

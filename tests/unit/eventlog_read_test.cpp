// Reading a terminal's event log into the device list, against a scripted loopback terminal:
// the requests it sends, the state each failure leaves, and the messages it shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>

#include "core/result_codes.h"
#include "eventlog/event_log_read.h"
#include "link/tcp/command_codes.h"
#include "support/event_records.h"
#include "support/fake_terminal.h"
#include "support/recording_host.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"

namespace orvane {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::Reply;
using test::SendBytes;
using test::Short;
using test::Step;

// Length of one request frame. Each ReadBytes(kRequest) in a script therefore takes in exactly one
// request before the reply that follows it is sent.
constexpr std::size_t kRequest = 40;
// The three IDs differ so that a frame or message carrying the parent's ID in place of the slave's
// is noticed.
constexpr std::uint32_t kParent = 100;
constexpr std::uint32_t kSlave = 101;
constexpr std::uint32_t kSingle = 200;

// Equal arguments give equal bytes, so a test can build the expected records again instead of
// keeping a copy. Different seeds tell old records from newly read ones.
Bytes Records(std::size_t n, std::size_t size, std::uint8_t seed) {
    return test::Pattern(n * size, seed, 11);
}

// A parent with one 24-byte slave, and a single 16-byte terminal, all at 127.0.0.1:`port`.
void FillList(CDeviceList& list, std::uint16_t port) {
    DeviceSlot slot;
    slot.inUse = 1;
    slot.mainInfo.deviceId = kParent;
    slot.mainInfo.deviceType = 1;
    slot.mainInfo.ipAddress = inet_addr("127.0.0.1");
    slot.mainInfo.port = port;
    slot.slaveCount = 1;
    // The link by which the read finds the slave's parent. The slave gets no address or port here;
    // only its parent's entry has them.
    slot.slaves[0].parentId = kParent;
    slot.slaves[0].deviceId = kSlave;
    // The type decides the record size: the slave of type 4 is read with kCmdReadEvents24, the
    // single terminal of type 1 with kCmdReadEvents16.
    slot.slaves[0].deviceType = 4;
    DeviceSlot single;
    single.inUse = 1;
    single.mainInfo.deviceId = kSingle;
    single.mainInfo.deviceType = 1;
    single.mainInfo.ipAddress = inet_addr("127.0.0.1");
    single.mainInfo.port = port;
    std::vector<DeviceSlot> slots{slot, single};
    list.ReplaceAll(slots);
}

// What is left of a run once the fake terminal and the host are gone; the state of the device
// entries stays in the fixture's list.
struct ReadRun {
    int result = 0;
    std::vector<test::DecodedRequest> requests;
    std::vector<std::string> transcript;
};

class EventLogReadTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, and not again for each test.
    static void SetUpTestSuite() { test::InstallTestLinkSettings(); }

    // Runs the read of `deviceId` against a terminal playing `script`; `prepare` sets up the
    // list's entries first.
    ReadRun Run(std::vector<Step> script, std::uint32_t deviceId,
                const std::function<void(CDeviceList&)>& prepare = {}) {
        // The terminal must exist before the list is filled, because its port is known only then.
        test::FakeTerminal fake(std::move(script));
        // Fills the list anew for every run, so the cases of a loop do not build on each other's
        // entries. `prepare` comes afterwards, or its changes would be overwritten.
        FillList(list, fake.Port());
        if (prepare)
            prepare(list);
        RecordingHost host;
        ReadRun run;
        // Returns when the read has ended, so the transcript and the received bytes collected
        // below are those of the whole read.
        run.result = ReadEventLogWorker(host, list, deviceId, "127.0.0.1");
        run.transcript = host.Transcript();
        run.requests = test::DecodeRequests(fake.Received());
        return run;
    }

    // A member, not a local of Run, so that a test can inspect the entries after Run has returned.
    CDeviceList list;
};

// Follows a complete read: the count first, then batches of 2, 2 and 1 records until the announced
// 5 are there. The terminal picks the batch sizes; the reader adds up what arrives.
TEST_F(EventLogReadTest, SlaveIsReadThroughItsParentInBatches) {
    const Bytes all = Records(5, 24, 1);
    // Cuts `n` records out of `all`, starting at record `from`: part(2, 2) is bytes 48 to 95.
    const auto part = [&](std::size_t from, std::size_t n) {
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from * 24),
                     all.begin() + static_cast<std::ptrdiff_t>((from + n) * 24));
    };
    const ReadRun run = Run(
        {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 5)), ReadBytes(kRequest),
         SendBytes(Reply(kCmdReadEvents24, 0, 2, part(0, 2))), ReadBytes(kRequest),
         SendBytes(Reply(kCmdReadEvents24, 0, 2, part(2, 2))), ReadBytes(kRequest),
         SendBytes(Reply(kCmdReadEvents24, 0, 1, part(4, 1)))},
        kSlave, [](CDeviceList& l) { l.FindDevice(kSlave)->status = DEVICE_CANNOT_CONNECT | 2; });
    ASSERT_EQ(run.result, 0);
    const DeviceInfo& slave = *list.FindDevice(kSlave);
    EXPECT_EQ(slave.logCount, 5);
    EXPECT_EQ(slave.logRecords, all);
    EXPECT_EQ(slave.status, 2u); // only the connect flag is cleared
    // The connection goes through the parent, but the log belongs to the slave's entry alone.
    EXPECT_EQ(list.FindDevice(kParent)->logCount, 0);

    // Must stop the test on a mismatch: the loop below indexes two arrays of four entries with the
    // request number.
    ASSERT_EQ(run.requests.size(), 4u);
    const std::uint16_t commands[] = {kCmdEventCount, kCmdReadEvents24, kCmdReadEvents24,
                                      kCmdReadEvents24};
    // The count request and the first batch request carry 0, each later batch request carries 1.
    const std::uint16_t params[] = {0, 0, 1, 1};
    for (std::size_t i = 0; i < run.requests.size(); ++i) {
        EXPECT_EQ(run.requests[i].deviceId, kSlave) << i; // the slave's own ID in every frame
        EXPECT_EQ(run.requests[i].command, commands[i]) << i;
        EXPECT_EQ(run.requests[i].param, params[i]) << i;
    }
    // Positions are thousandths of the announced count: 2 of 5 records give 400, 4 give 800, and
    // all 5 give 1000. The marquee stops before the range is set, since the count is needed for
    // the steps.
    const std::vector<std::string> expected = {"caption Read Event Log",
                                               "stop disabled",
                                               "line1: Reading the event log of Device 101.",
                                               "marquee on",
                                               "marquee off",
                                               "range 0..1000",
                                               "position 400",
                                               "position 800",
                                               "position 1000",
                                               "finish"};
    EXPECT_EQ(run.transcript, expected);
}

// With integer division 1 * 1000 / 2001 and 2 * 1000 / 2001 are both 0, so the second batch must
// add no line to the transcript. With 2000 records it would already stand at 1.
TEST_F(EventLogReadTest, ProgressIsShownOnlyWhenItMoves) {
    // 2001 records: the first two batches of one record each both stand at position 0.
    const Bytes all = Records(2001, 16, 3);
    const auto part = [&](std::size_t from, std::size_t n) {
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from * 16),
                     all.begin() + static_cast<std::ptrdiff_t>((from + n) * 16));
    };
    const ReadRun run =
        Run({ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 2001)), ReadBytes(kRequest),
             SendBytes(Reply(kCmdReadEvents16, 0, 1, part(0, 1))), ReadBytes(kRequest),
             SendBytes(Reply(kCmdReadEvents16, 0, 1, part(1, 1))), ReadBytes(kRequest),
             SendBytes(Reply(kCmdReadEvents16, 0, 1999, part(2, 1999)))},
            kSingle);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(list.FindDevice(kSingle)->logRecords, all);
    std::vector<std::string> positions;
    // Keeps the position lines only; "range 0..1000" and the other lines are not the concern here.
    for (const std::string& line : run.transcript) {
        if (line.starts_with("position"))
            positions.push_back(line);
    }
    EXPECT_EQ(positions, (std::vector<std::string>{"position 0", "position 1000"}));
}

// The accepted count is the turning point. A failure before it keeps the old count and records; a
// failure after it leaves the announced count together with only the new records that arrived, so
// logCount may be larger than the number of records held.
TEST_F(EventLogReadTest, FailuresLeaveThePartsState) {
    const Bytes old = Records(2, 16, 9);
    const auto prepare = [&](CDeviceList& l) {
        DeviceInfo& d = *l.FindDevice(kSingle);
        // Set beforehand so that its clearing can be observed in each case.
        d.status = DEVICE_CANNOT_CONNECT;
        d.logCount = 2;
        d.logRecords = old;
    };
    // Another seed than `old`, so that old records left in place cannot pass for new ones.
    const Bytes fresh = Records(4, 16, 50);
    const auto first = [&](std::size_t n) {
        return Bytes(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(n * 16));
    };
    // Two cases differ in what they keep. A batch of 4 where 3 were announced is dropped whole,
    // leaving no records. A batch that announces 3 but brings 2 keeps those 2 and ends in a
    // timeout, with logCount at the announced 4.
    const struct {
        const char* what;
        std::vector<Step> script;
        int expected;
        std::int32_t count; // logCount afterwards
        Bytes records;      // logRecords afterwards
        std::size_t requests;
    } kCases[] = {
        {"the count is refused",
         {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 1, 0))},
         kErrTcpReceive,
         2,
         old,
         1},
        {"a count beyond the bound",
         {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, kMaxEventLogRecords + 1))},
         kErrReplyTooLong,
         2,
         old,
         1},
        {"a batch is refused",
         {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 4)), ReadBytes(kRequest),
          SendBytes(Reply(kCmdReadEvents16, 0, 2, first(2))), ReadBytes(kRequest),
          SendBytes(Reply(kCmdReadEvents16, 1, 0, {}))},
         kErrLogStatus,
         4,
         first(2),
         3},
        {"an empty batch before the count",
         {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 4)), ReadBytes(kRequest),
          SendBytes(Reply(kCmdReadEvents16, 0, 2, first(2))), ReadBytes(kRequest),
          SendBytes(Reply(kCmdReadEvents16, 0, 0, {}))},
         kErrTcpTimeout,
         4,
         first(2),
         3},
        {"a batch with more records than room",
         {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 3)), ReadBytes(kRequest),
          SendBytes(Reply(kCmdReadEvents16, 0, 4, first(4)))},
         kErrReplyTooLong,
         3,
         {},
         2},
        {"a batch that brings less than it announces",
         {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 4)), ReadBytes(kRequest),
          SendBytes(Reply(kCmdReadEvents16, 0, 3, first(2)))},
         kErrTcpTimeout,
         4,
         first(2),
         2},
        {"a count of 0 still asks for the first batch",
         {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 0)), ReadBytes(kRequest),
          SendBytes(Reply(kCmdReadEvents16, 0, 0, {}))},
         0,
         0,
         {},
         2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The script is passed as a copy, because Run moves its own into the terminal.
        const ReadRun run = Run(c.script, kSingle, prepare);
        EXPECT_EQ(run.result, c.expected);
        // No request after the failure: an empty batch is not asked for again.
        EXPECT_EQ(run.requests.size(), c.requests);
        const DeviceInfo& d = *list.FindDevice(kSingle);
        EXPECT_EQ(d.logCount, c.count);
        EXPECT_EQ(d.logRecords, c.records);
        EXPECT_EQ(d.status, 0u); // a connection was made: the flag is cleared
        const bool message = std::find(run.transcript.begin(), run.transcript.end(),
                                       "message: Cannot read log records!") != run.transcript.end();
        // Checks both directions: each failure shows the message, and the successful read of an
        // empty log does not.
        EXPECT_EQ(message, c.expected != 0);
        // The progress display must be closed on failure as well as on success.
        EXPECT_EQ(run.transcript.back(), "finish");
    }
}

TEST_F(EventLogReadTest, NoConnectionSetsTheFlag) {
    // A port nobody listens on: taken, then given back.
    std::uint16_t closed = 0;
    {
        // An empty script is enough, as only the port number is wanted. The scope ends before the
        // read starts, so the port is free again and the connection fails.
        test::FakeTerminal gone({});
        closed = gone.Port();
    }
    RecordingHost host;
    FillList(list, closed);
    // An old log, to show that a failed connection does not touch it.
    list.FindDevice(kSingle)->logCount = 1;
    list.FindDevice(kSingle)->logRecords = Records(1, 16, 3);
    EXPECT_EQ(ReadEventLogWorker(host, list, kSingle, "127.0.0.1"), kErrConnect);
    const DeviceInfo& d = *list.FindDevice(kSingle);
    EXPECT_EQ(d.status, DEVICE_CANNOT_CONNECT);
    EXPECT_EQ(d.logCount, 1);
    EXPECT_EQ(d.logRecords, Records(1, 16, 3));
    // There is neither "marquee off" nor a range: those come only after a connection.
    const std::vector<std::string> expected = {"caption Read Event Log",
                                               "stop disabled",
                                               "line1: Reading the event log of Device 200.",
                                               "marquee on",
                                               "message: Cannot connect to the device!",
                                               "finish"};
    EXPECT_EQ(host.Transcript(), expected);
}

// Two ways to fail the lookup: ID 101 is in the list but its parent is not, and ID 999 is not in
// the list at all. Both end before a connection, so the port given to FillList plays no part.
TEST_F(EventLogReadTest, UnlistedDeviceOrParentChangesNothing) {
    FillList(list, 9);
    list.FindDevice(kSlave)->parentId = 555; // its parent left the list
    for (const std::uint32_t id : {kSlave, 999u}) {
        RecordingHost host;
        EXPECT_EQ(ReadEventLogWorker(host, list, id, "127.0.0.1"), kDeviceNotListed);
        // Index 3 is where "marquee on" stands in the other transcripts; here the message takes
        // its place.
        EXPECT_EQ(host.Transcript()[3], "message: Cannot get the device info!");
    }
    // A failed lookup says nothing about the connection, so the connect flag must stay clear.
    EXPECT_EQ(list.FindDevice(kSlave)->status, 0u);
}

// A clock on which every readiness wait that is answered takes three seconds: a terminal that
// keeps each batch just inside its own wait.
class DribbleClock final : public Clock {
public:
    TimePoint Now() const override { return TimePoint(elapsed_.load()); }
    // Moves the clock on without sleeping, which keeps the test fast.
    void Pause(std::chrono::milliseconds d) const override { elapsed_ = elapsed_.load() + d; }
    // Waits on the real socket, so the data really is there when this returns true. Only the time
    // that Now() reports is invented, and a wait that times out adds nothing to it.
    bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const override {
        if (!RealClock().WaitReady(fd, events, timeout))
            return false;
        elapsed_ = elapsed_.load() + std::chrono::seconds(3);
        return true;
    }

private:
    // Mutable because the clock's methods are const yet have to advance the time.
    mutable std::atomic<std::chrono::nanoseconds> elapsed_{std::chrono::nanoseconds(0)};
};

// At one answered wait or more for each batch, 40 batches cost at least 120 seconds on this clock,
// twice what is allowed. No single wait is long enough to time out, so only a deadline over the
// whole read can end it.
TEST_F(EventLogReadTest, ADribblingTerminalEndsAtTheWholeReadsDeadline) {
    // 40 records, one a batch: the whole read may take 60.2 seconds, far less than the 40
    // batches at a few seconds each.
    constexpr std::uint32_t kCount = 40;
    const Bytes all = Records(kCount, 16, 4);
    std::vector<Step> script = {ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, kCount))};
    // The script could serve the entire log; the reader is the one that has to stop.
    for (std::uint32_t i = 0; i < kCount; ++i) {
        script.push_back(ReadBytes(kRequest));
        script.push_back(SendBytes(Reply(kCmdReadEvents16, 0, 1,
                                         Bytes(all.begin() + i * 16, all.begin() + (i + 1) * 16))));
    }
    test::FakeTerminal fake(std::move(script));
    FillList(list, fake.Port());
    RecordingHost host;
    const DribbleClock clock;
    EXPECT_EQ(ReadEventLogWorker(host, list, kSingle, "127.0.0.1", clock), kErrLogReadTooSlow);
    const DeviceInfo& d = *list.FindDevice(kSingle);
    // The announced count stays, although fewer records were read.
    EXPECT_EQ(d.logCount, static_cast<std::int32_t>(kCount));
    // How many batches fit depends on the number of waits each one takes, so the test sets bounds
    // on this figure instead of naming it.
    const std::size_t kept = d.logRecords.size() / 16;
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, kCount);
    // Also rules out a partial record: the division rounds down, so 24 bytes would give one record
    // and be compared with 16 bytes.
    EXPECT_EQ(d.logRecords,
              Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept * 16)));
    const auto transcript = host.Transcript();
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "message: Cannot read log records!"),
              transcript.end());
}

} // namespace
} // namespace orvane

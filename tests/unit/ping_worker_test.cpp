// The Ping command's worker: its transcript line for line, statistics, pauses and stop points,
// against a scripted echo sender and a clock of virtual time.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/ipv4_text.h"
#include "registry/device_tree.h"
#include "support/device_fixtures.h"
#include "support/fake_echo.h"
#include "support/recording_host.h"
#include "support/virtual_clock.h"
#include "troubleshoot/ping_worker.h"

namespace orvane {
namespace {

using test::FakeEcho;
using test::Reply;
using test::Timeout;
using namespace std::chrono_literals;

// Nothing is sent to this address; it only has to be the same in the device list, the script and
// the expected lines.
const std::uint32_t kAddress = *ParseIpv4("198.18.1.20");

// Here the two forms are told apart by the space: "output: " is followed by text, and a bare
// "output:" stands for an empty line. Status lines begin with "line2" or "line3" and are left out,
// so each shown line is counted once.
std::vector<std::string> OutputOf(const RecordingHost& host) {
    std::vector<std::string> lines;
    for (const auto& entry : host.Transcript()) {
        if (entry.rfind("output: ", 0) == 0)
            lines.push_back(entry.substr(8));
        else if (entry == "output:")
            lines.emplace_back();
    }
    return lines;
}

// One device, number 20, in a list of its own. Ping builds the scripted sender and runs
// PingDevice; afterwards a test reads the lines from host and the requests from echo, both of
// which outlive the call.
class PingTest : public ::testing::Test {
protected:
    PingTest() {
        DeviceSlot slot = test::MakeSlot({20});
        slot.mainInfo.ipAddress = kAddress;
        // The braces form a view of one element over the local slot.
        list.ReplaceAll({&slot, 1});
    }
    // Pings device 20 once with the script.
    PingSummary Ping(std::deque<EchoResult> script, const PingOptions& options = {}) {
        // Each call starts with a new sender, so the recorded requests are those of the latest run
        // only. Requests beyond the end of the script time out.
        echo = std::make_unique<FakeEcho>(std::move(script), clock);
        PingSummary summary;
        EXPECT_TRUE(PingDevice(host, *echo, list, 20, options, clock, summary));
        return summary;
    }
    // Virtual send times, from which the tests work out the pauses between requests. Valid only
    // once echo has been set, as it is null until then.
    std::vector<std::chrono::milliseconds> RequestTimes() const {
        std::vector<std::chrono::milliseconds> times;
        for (const auto& r : echo->requests)
            times.push_back(r.at);
        return times;
    }

    CDeviceList list;
    RecordingHost host;
    test::VirtualClock clock;
    std::unique_ptr<FakeEcho> echo;
};

TEST_F(PingTest, WorkedExampleLineForLine) {
    // The average divides by the requests sent, not by the replies: (0 + 2 + 5) / 4 is 1 in whole
    // numbers, where dividing by the three replies would give 2. A round trip of 0 ms is shown as
    // "time<1ms" but still counts as the minimum.
    const PingSummary s =
        Ping({Reply(kAddress, 0), Reply(kAddress, 2), Timeout(), Reply(kAddress, 5)});
    const std::vector<std::string> expected = {
        "Pinging 198.18.1.20 with 32 bytes of data:",
        "",
        "Reply from 198.18.1.20: bytes=32 time<1ms",
        "Reply from 198.18.1.20: bytes=32 time=2 ms",
        "Request timed out.",
        "Reply from 198.18.1.20: bytes=32 time=5 ms",
        "",
        "Ping statistics for 198.18.1.20:",
        "    Packets: Sent = 4, Received = 3, Lost = 1 (25% loss),",
        "",
        "Approximate round trip times in milli-seconds:",
        "    Minimum = 0ms, Maximum = 5ms, Average = 1ms",
        "",
    };
    EXPECT_EQ(OutputOf(host), expected);
    EXPECT_EQ(s.stats.sent, 4u);
    EXPECT_EQ(s.stats.Average(), 1);
    // The interval follows every request: 0 + 500, 2 + 500, then the time-out + 500.
    EXPECT_EQ(RequestTimes(), (std::vector{0ms, 500ms, 1002ms, 3502ms}));
    // The reply lines are black in status line 3, the time-out red.
    const auto& t = host.Transcript();
    EXPECT_NE(std::find(t.begin(), t.end(), "line3 #ff0000: Request timed out."), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "line3: Reply from 198.18.1.20: bytes=32 time=2 ms"),
              t.end());
    // Each line is appended, then shown as the status.
    EXPECT_EQ(t[0], "output: Pinging 198.18.1.20 with 32 bytes of data:");
    EXPECT_EQ(t[1], "line2: Pinging 198.18.1.20 with 32 bytes of data:");
}

TEST_F(PingTest, AllTimedOutIsFullLossWithoutRoundTrips) {
    PingOptions options;
    options.timeoutMs = 700;
    // With an empty script, all four requests of the default count run into the time-out.
    Ping({}, options);
    const auto lines = OutputOf(host);
    // Two heading lines, four time-outs, and then an empty line, the two statistics lines and a
    // closing empty line. The round trip block is left out when nothing was received, so the list
    // ends at index 9.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Ping statistics for 198.18.1.20:");
    EXPECT_EQ(lines[8], "    Packets: Sent = 4, Received = 0, Lost = 4 (100% loss),");
    EXPECT_EQ(lines[9], "");
    // Requests follow each other every time-out plus the interval.
    EXPECT_EQ(RequestTimes(), (std::vector{0ms, 1200ms, 2400ms, 3600ms}));
}

TEST_F(PingTest, FailureKindsAndTheRepliesOwnSourceAndSize) {
    const std::uint32_t other = *ParseIpv4("198.18.1.99");
    PingOptions options;
    options.times = 3;
    options.dataSize = 1024;
    // One failure of each kind, then a reply from another address and with another size than was
    // asked for. The reply line must show what came back, not what was sent.
    const PingSummary s =
        Ping({{EchoOutcome::ReplyTooLarge}, {EchoOutcome::Failed}, Reply(other, 7, 1000)}, options);
    const auto lines = OutputOf(host);
    EXPECT_EQ(lines[0], "Pinging 198.18.1.20 with 1024 bytes of data:");
    EXPECT_EQ(lines[2], "Unknown Error: -501");
    EXPECT_EQ(lines[3], "Unknown Error: -503");
    EXPECT_EQ(lines[4], "Reply from 198.18.1.99: bytes=1000 time=7 ms");
    // Percentages are cut, not rounded: 2 lost of 3 is 66.
    EXPECT_EQ(lines[7], "    Packets: Sent = 3, Received = 1, Lost = 2 (66% loss),");
    // The single round trip of 7 ms is spread over the three requests sent, so the average of 2
    // lies below the minimum.
    EXPECT_EQ(lines[10], "    Minimum = 7ms, Maximum = 7ms, Average = 2ms");
    EXPECT_EQ(s.stats.received, 1u);
    for (const auto& r : echo->requests) {
        EXPECT_EQ(r.dataSize, 1024u);
        // The buffer size is the same constant however much data is sent.
        EXPECT_EQ(r.replyBufferSize, kPingReplyBufferSize);
        EXPECT_EQ(r.address, kAddress);
    }
}

TEST_F(PingTest, RepliesSlowerThanTheTimeOutLeaveTheMinimumAtTheTimeOut) {
    PingOptions options;
    options.times = 2;
    options.timeoutMs = 10;
    Ping({Reply(kAddress, 30), Reply(kAddress, 20)}, options);
    // Neither 30 nor 20 lies below the 10 ms time-out, so that figure stays as the minimum
    // although no reply took 10 ms. The maximum and the average, (30 + 20) / 2, come from the
    // replies.
    EXPECT_EQ(OutputOf(host)[9], "    Minimum = 10ms, Maximum = 30ms, Average = 25ms");
}

TEST_F(PingTest, StopBeforeTheFirstRequestStillGivesStatisticsWithoutDividingByZero) {
    // The stop is set before PingDevice is entered, so the scripted reply must remain unused.
    host.RequestStop();
    const PingSummary s = Ping({Reply(kAddress, 1)});
    EXPECT_TRUE(echo->requests.empty());
    // The heading and the statistics are written even so. With nothing sent, the loss is given as
    // 0% and the round trip block is missing.
    const std::vector<std::string> expected = {
        "Pinging 198.18.1.20 with 32 bytes of data:",
        "",
        "",
        "Ping statistics for 198.18.1.20:",
        "    Packets: Sent = 0, Received = 0, Lost = 0 (0% loss),",
        "",
    };
    EXPECT_EQ(OutputOf(host), expected);
    EXPECT_EQ(s.stats.Average(), 0);
}

TEST_F(PingTest, TimesZeroPingsUntilStopAndCountsWhatWasSent) {
    PingOptions options;
    // Zero means no limit, so only the hook below ends this run.
    options.times = 0;
    int replies = 0;
    host.onRecord = [&replies](RecordingHost& h, const std::string& line) {
        // Each reply is recorded twice, as output and as a status line; matching only the output
        // form counts it once. The prefix test comes first, so other lines leave the counter
        // alone.
        if (line.rfind("output: Reply", 0) == 0 && ++replies == 5)
            h.RequestStop();
    };
    std::deque<EchoResult> script(50, Reply(kAddress, 1));
    Ping(script, options);
    // The stop set while the fifth reply was being written is seen before a sixth request goes
    // out.
    EXPECT_EQ(echo->requests.size(), 5u);
    EXPECT_EQ(OutputOf(host)[9], "    Packets: Sent = 5, Received = 5, Lost = 0 (0% loss),");
}

TEST_F(PingTest, FailuresThatComeBackAtOnceWaitOutTheTimeOutAndTheIntervalUntilStop) {
    PingOptions options;
    options.times = 0;
    options.timeoutMs = 700;
    int failures = 0;
    host.onRecord = [&failures](RecordingHost& h, const std::string& line) {
        if (line == "output: Unknown Error: -503" && ++failures == 3)
            h.RequestStop();
    };
    // Built by hand and not through Ping, because failuresAtOnce has to be set between making the
    // sender and starting the run.
    echo = std::make_unique<FakeEcho>(std::deque<EchoResult>(50, {EchoOutcome::Failed}), clock);
    echo->failuresAtOnce = true;
    PingSummary summary;
    ASSERT_TRUE(PingDevice(host, *echo, list, 20, options, clock, summary));
    // A failure that takes no time itself is still followed by the 700 ms time-out and the 500 ms
    // interval, 1200 in all. Without that wait, an unlimited run would send failing requests
    // without a pause.
    EXPECT_EQ(RequestTimes(), (std::vector{0ms, 1200ms, 2400ms}));
    EXPECT_EQ(summary.stats.sent, 3u);
}

TEST_F(PingTest, ExplainedFailureLinesSayWhatWentWrong) {
    EXPECT_EQ(ExplainedFailureLine({EchoOutcome::TimedOut}), "Request timed out.");
    EchoResult unreachable{EchoOutcome::Failed};
    // An unreachable network has wording of its own; other error numbers take the system's text,
    // and a failure that carries no error number gets a general phrase.
    unreachable.error = ENETUNREACH;
    EXPECT_EQ(ExplainedFailureLine(unreachable), "Unknown Error: -503 (network unreachable)");
    EchoResult refused{EchoOutcome::Failed};
    refused.error = EPERM;
    // The expected text is taken from strerror at run time, since its wording depends on the C
    // library.
    EXPECT_EQ(ExplainedFailureLine(refused),
              "Unknown Error: -503 (" + std::string(std::strerror(EPERM)) + ")");
    EXPECT_EQ(ExplainedFailureLine({EchoOutcome::Failed}),
              "Unknown Error: -503 (the echo request failed)");
    EXPECT_EQ(ExplainedFailureLine({EchoOutcome::ReplyTooLarge}),
              "Unknown Error: -501 (the echo reply did not fit its buffer)");

    // Asked for, the transcript carries them; by default the lines stay as they are.
    PingOptions options;
    options.times = 2;
    options.explainFailures = true;
    // These two failures would both read "Unknown Error: -503" without the option, so the
    // explanation is what tells them apart.
    Ping({unreachable, {EchoOutcome::Failed}}, options);
    const auto lines = OutputOf(host);
    EXPECT_EQ(lines[2], "Unknown Error: -503 (network unreachable)");
    EXPECT_EQ(lines[3], "Unknown Error: -503 (the echo request failed)");
}

TEST(PingWorkerTest, WalksCheckedTerminalsConnectableFirstAndNeverSlaves) {
    CDeviceList list;
    std::vector<DeviceSlot> slots = {test::MakeSlot({1, {{11}}}), test::MakeSlot({2}),
                                     test::MakeSlot({3})};
    // Puts device 1 into the group that is walked second, so that the order of the requests
    // differs from the order of the slots.
    slots[0].mainInfo.status = DEVICE_CANNOT_CONNECT; // under "Unconnectable"
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].mainInfo.ipAddress = *ParseIpv4("198.18.1." + std::to_string(i + 1));
    list.ReplaceAll(slots);
    // Device 2 is left unchecked, and 11 is a slave of device 1; neither may be pinged.
    DeviceSelection selection = SelectionFromList(list, {1, 3, 11});
    // Added at the end of the last group, so that its "Invalid device Info" is the last output
    // line and can be checked with back().
    selection.unconnectable.push_back({77, true, {}}); // a tree item the list does not know

    RecordingHost host;
    test::VirtualClock clock;
    // Both pings time out on the empty script, which is enough here, as only the addresses and
    // their order matter.
    FakeEcho echo({}, clock);
    const auto summaries = PingWorker(
        host, [&echo] { return std::make_unique<test::ForwardingEcho>(echo); }, list, selection,
        {1, 32, 100, 0}, clock);
    ASSERT_EQ(echo.requests.size(), 2u);
    EXPECT_EQ(FormatIpv4(echo.requests[0].address), "198.18.1.3");
    EXPECT_EQ(FormatIpv4(echo.requests[1].address), "198.18.1.1");
    // Device 77 got no request and leaves no summary either.
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(OutputOf(host).back(), "Invalid device Info");
    const auto& t = host.Transcript();
    EXPECT_EQ(t[0], "caption Ping Test");
    EXPECT_EQ(t[1], "line1: Testing network connections using Ping messages.");
    EXPECT_EQ(t[2], "marquee on");
    EXPECT_EQ(t.back(), "finish");
}

TEST(PingWorkerTest, NoEchoHandleShowsTheMessageAndPingsNothing) {
    CDeviceList list;
    test::Fill(list, {{1}});
    RecordingHost host;
    // The factory gives a null sender, which the worker has to notice before it uses it. It still
    // finishes in the normal way after showing the message.
    PingWorker(host, [] { return nullptr; }, list, SelectionFromList(list, {1}), {});
    const auto& t = host.Transcript();
    EXPECT_NE(std::find(t.begin(), t.end(), "message: Cannot get the ping handle!"), t.end());
    EXPECT_TRUE(OutputOf(host).empty());
    EXPECT_EQ(t.back(), "finish");
}

TEST(PingOptionsTest, FieldsAreCheckedAsThePageDoes) {
    // The accepted rows sit on the limits: size 16 and 1024, time-out 1, and zero for both the
    // count and the interval. Text that is not a plain number, an empty field and 4294967296, one
    // more than 32 bits hold, all give the "positive integer" message, while a size or a time-out
    // outside its range names that range.
    const struct {
        const char *times, *size, *timeout, *interval;
        const char* message; // empty: taken
    } rows[] = {
        {"4", "32", "2000", "500", ""},
        {"0", "16", "1", "0", ""},
        {"4", "32", "0", "500", "Please enter an integer between 1 and 4294967295."},
        {"4", "1024", "2000", "500", ""},
        {"4", "15", "2000", "500", "Please enter an integer between 16 and 1024."},
        {"4", "1025", "2000", "500", "Please enter an integer between 16 and 1024."},
        {"-1", "32", "2000", "500", "Please enter a positive integer."},
        {"4", "32", "2s", "500", "Please enter a positive integer."},
        {"4", "32", "2000", "", "Please enter a positive integer."},
        {"4294967296", "32", "2000", "500", "Please enter a positive integer."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.times) + " " + row.size + " " + row.timeout);
        PingOptions options;
        // No row uses 9, so finding it afterwards proves that a refused set of fields leaves the
        // options as they were, even when the count itself was valid.
        options.times = 9;
        std::string message;
        const bool taken =
            ReadPingOptions(row.times, row.size, row.timeout, row.interval, options, message);
        // An empty message in the table marks a row that must be accepted.
        EXPECT_EQ(taken, *row.message == '\0');
        if (taken)
            EXPECT_EQ(options.times, std::stoul(row.times));
        else {
            EXPECT_EQ(message, row.message);
            EXPECT_EQ(options.times, 9u);
        }
    }
}

} // namespace
} // namespace orvane

// The network test worker without a network: echo requests answered from a script, TCP runs
// against a closed loopback port, the clock virtual. The .test log and the output list are
// compared line by line.

#include <gtest/gtest.h>

#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>

#include "core/fd.h"
#include "core/ipv4_text.h"
#include "registry/device_tree.h"
#include "support/device_fixtures.h"
#include "support/fake_echo.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "support/virtual_clock.h"
#include "troubleshoot/network_test_worker.h"

namespace orvane {
namespace {

using test::FakeEcho;
using test::Reply;

// A loopback port that nothing listens on.
std::uint16_t ClosedPort() {
    // The port stays zero from the initialiser, so bind lets the kernel choose a free one. The
    // socket never goes on to listen, which is why a TCP connect to that port is refused at once
    // instead of waiting.
    const Fd s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    EXPECT_EQ(::bind(s.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Overwrites the zero port with the one the kernel chose; without this call the function would
    // return 0.
    EXPECT_EQ(::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&a), &length), 0);
    return ntohs(a.sin_port);
}

// Reads the log whole and in binary mode, so that a carriage return survives to the check below.
// The final line feed adds no extra entry, while a blank line gives an empty string. A file that
// cannot be opened gives an empty list, which the tests' ASSERT_FALSE(log.empty()) catches before
// they index it.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::istringstream split(text.str());
    for (std::string line; std::getline(split, line);)
        lines.push_back(line);
    EXPECT_EQ(text.str().find('\r'), std::string::npos) << "line ends are line feeds only";
    return lines;
}

// Picks the output list's lines out of the host's transcript, in order. An empty line is recorded
// as "output:" alone, seven characters long, and substr(8) on that would throw, hence the length
// test; "output: x" has nine characters and gives "x".
std::vector<std::string> OutputOf(const RecordingHost& host) {
    std::vector<std::string> lines;
    for (const auto& entry : host.Transcript()) {
        if (entry.rfind("output:", 0) == 0)
            lines.push_back(entry.size() > 8 ? entry.substr(8) : "");
    }
    return lines;
}

// Three devices that take different paths through the worker: 100 gets ping, connection and data
// runs, 200 gets ping runs only, and slave 401 gets connection and data runs that fail for want of
// its parent. Tests only choose the selection and change single options before they call the
// worker.
class NetworkTestWorkerTest : public ::testing::Test {
protected:
    // The script holds exactly four replies, enough for device 100's four pings at this level.
    // Device 200 is pinged after it, finds the script used up and times out.
    NetworkTestWorkerTest()
        : echo({Reply(*ParseIpv4("127.0.0.1"), 1), Reply(*ParseIpv4("127.0.0.1"), 1),
                Reply(*ParseIpv4("127.0.0.1"), 1), Reply(*ParseIpv4("127.0.0.1"), 1)},
               clock) {
        std::vector<DeviceSlot> slots = {test::MakeSlot({100}), test::MakeSlot({200}),
                                         test::MakeSlot({400, {{401}}})};
        slots[0].mainInfo.ipAddress = *ParseIpv4("127.0.0.1");
        // A refused connection is a quick and repeatable failure, so the TCP runs need no server
        // and their log lines can be compared exactly.
        slots[0].mainInfo.port = ClosedPort();
        slots[1].mainInfo.ipAddress = *ParseIpv4("127.0.0.2");
        slots[1].mainInfo.deviceType = 8; // ping runs only
        slots[2].slaves[0].ipAddress = *ParseIpv4("127.0.0.41");
        slots[2].slaves[0].parentId = 999; // a main device the list does not know
        // The slots are filled in completely before they go into the list, since the tests look
        // devices up only through the list.
        list.ReplaceAll(slots);
        setup.options.testLevel = 0;
        setup.options.logFile = (folder / "site.test").string();
        setup.localAddress = "127.0.0.1";
        // The worker owns the sender it gets here and may drop it when it ends. The wrapper
        // forwards to the fixture's echo, so the recorded requests can still be read afterwards.
        setup.openEcho = [this] { return std::make_unique<test::ForwardingEcho>(echo); };
        // The worker and the fake echo share one clock, so time-outs and delays advance the same
        // virtual time and the "Elapsed Time" lines come out the same on each run.
        setup.clock = &clock;
    }

    test::TempFolder folder;
    // Must stay declared before echo: members are built in declaration order, and echo's
    // constructor is handed this clock.
    test::VirtualClock clock;
    FakeEcho echo;
    CDeviceList list;
    RecordingHost host;
    NetworkTestSetup setup;
};

TEST_F(NetworkTestWorkerTest, MinimalLevelLogLineForLine) {
    setup.selection = SelectionFromList(list, {100, 200, 401});
    const NetworkTestResult result = NetworkTestWorker(host, list, setup);
    // Not ended means the worker got past the checks that EarlyEndsShowTheirMessage covers and
    // went on to the devices.
    EXPECT_FALSE(result.ended);

    auto log = Lines(setup.options.logFile);
    ASSERT_FALSE(log.empty());
    // The date differs from run to run, so only the start of this line is checked; it is then
    // replaced by fixed text to let the whole log be compared in one go.
    EXPECT_EQ(log[0].rfind("Start networking test at ", 0), 0u);
    log[0] = "Start networking test at DATE";
    const std::string refused = "ERR:     Cannot connect to the device: -112";
    // The elapsed times follow from the delays. Four refused connections at 1000 ms each make 4
    // sec, one makes 1 sec, and four pings that wait out 2000 ms each make 8 sec. Device 100's
    // pings take 1 ms each, which rounds down to 0 sec. Device 401's runs stop at the unknown
    // parent, so they have neither statistics nor an elapsed time.
    const std::vector<std::string> expected = {
        "Start networking test at DATE",
        "",
        "[1/3] Device 100(127.0.0.1): Ping Test 1",
        "",
        "Pinging 127.0.0.1 with 32 bytes of data:",
        "",
        "Ping statistics for 127.0.0.1:",
        "    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),",
        "",
        "Approximate round trip times in milli-seconds:",
        "    Minimum = 1ms, Maximum = 1ms, Average = 1ms",
        "",
        "",
        "Elapsed Time: 0 sec",
        "",
        "[1/3] Device 100(127.0.0.1): Connection Test 1",
        "",
        "Network connection test to 127.0.0.1(100) [4 connections, 1 operations, 1000 msec delay "
        "per connection, 100 msec delay per operation]",
        refused,
        refused,
        refused,
        refused,
        "",
        "Test statistics for 127.0.0.1:",
        "    Connection: Try = 4, Success = 0, Failure = 4 (100% error),",
        "",
        "",
        "Elapsed Time: 4 sec",
        "",
        "[1/3] Device 100(127.0.0.1): Data Test 1",
        "",
        "Data transfer test to 127.0.0.1(100) [1 connections, 10 operations, 1000 msec delay per "
        "connection, 100 msec delay per operation]",
        refused,
        "",
        "Test statistics for 127.0.0.1:",
        "    Connection: Try = 1, Success = 0, Failure = 1 (100% error),",
        "",
        "",
        "Elapsed Time: 1 sec",
        "",
        "[2/3] Device 200(127.0.0.2): Ping Test 1",
        "",
        "Pinging 127.0.0.2 with 32 bytes of data:",
        "ERR: Request timed out.",
        "ERR: Request timed out.",
        "ERR: Request timed out.",
        "ERR: Request timed out.",
        "",
        "Ping statistics for 127.0.0.2:",
        "    Packets: Sent = 4, Received = 0, Lost = 4 (100% loss),",
        "",
        "",
        "Elapsed Time: 8 sec",
        "",
        "[3/3] Device 401(127.0.0.41): Connection Test 1",
        "",
        "ERR:     Cannot find the parent device: 999",
        "[3/3] Device 401(127.0.0.41): Data Test 1",
        "",
        "ERR:     Cannot find the parent device: 999",
    };
    EXPECT_EQ(log, expected);

    // The output list: the run headers, each run's result lines (none for a run that tried
    // nothing), then a verdict per device before the end line.
    auto output = OutputOf(host);
    // An ASSERT, because entries 0 and 26 are read and overwritten next. The end line is at 26 and
    // not last, as an empty line follows it.
    ASSERT_EQ(output.size(), 28u);
    EXPECT_EQ(output[0].rfind("Start networking test at ", 0), 0u);
    EXPECT_EQ(output[26].rfind("End networking test at ", 0), 0u);
    output[0] = "START";
    output[26] = "END";
    // Shorter than the log: single failures such as the refused connections do not appear here,
    // only each run's totals. Device 401 has no totals and still gets a failed verdict for both of
    // its runs.
    const std::vector<std::string> shown = {
        "START",
        "",
        "[1/3] Device 100(127.0.0.1): Ping Test 1",
        "",
        "    Ping: 4 sent, 4 received, 0% loss",
        "",
        "[1/3] Device 100(127.0.0.1): Connection Test 1",
        "",
        "    Connection: Try = 4, Success = 0, Failure = 4",
        "",
        "[1/3] Device 100(127.0.0.1): Data Test 1",
        "",
        "    Connection: Try = 1, Success = 0, Failure = 1",
        "",
        "[2/3] Device 200(127.0.0.2): Ping Test 1",
        "",
        "    Ping: 4 sent, 0 received, 100% loss",
        "",
        "[3/3] Device 401(127.0.0.41): Connection Test 1",
        "",
        "[3/3] Device 401(127.0.0.41): Data Test 1",
        "",
        "Device 100(127.0.0.1): failed (Connection Test 1, Data Test 1)",
        "Device 200(127.0.0.2): failed (Ping Test 1)",
        "Device 401(127.0.0.41): failed (Connection Test 1, Data Test 1)",
        "",
        "END",
        "",
    };
    EXPECT_EQ(output, shown);
    // The end line is the output list's only.
    for (const auto& line : log)
        EXPECT_EQ(line.find("End networking"), std::string::npos);
    // The echo requests: the plan's size and time-out, the runs' 2048-byte reply buffer.
    ASSERT_EQ(echo.requests.size(), 8u);
    EXPECT_EQ(echo.requests[0].timeoutMs, 2000u);
    EXPECT_EQ(echo.requests[0].replyBufferSize, 2048u);
    ASSERT_EQ(result.devices.size(), 3u);
    // Ping, connection and data for device 100, in contrast to the single ping run of device 200.
    EXPECT_EQ(result.devices[0].runs.size(), 3u);
    EXPECT_EQ(result.devices[1].runs.size(), 1u);
}

TEST_F(NetworkTestWorkerTest, StopDuringAPingRunEndsAfterEachSectionsFirstRun) {
    setup.selection = SelectionFromList(list, {100, 200});
    host.onRecord = [](RecordingHost& h, const std::string& line) {
        if (line.rfind("line3: Sent: 1", 0) == 0)
            h.RequestStop();
    };
    (void)NetworkTestWorker(host, list, setup);
    auto log = Lines(setup.options.logFile);
    // The log says last that the test was stopped, and when.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("Networking test stopped at ", 0), 0u) << log.back();
    // Removed because it carries the time of the stop; the rest of the log has no varying text
    // after its first line.
    log.pop_back();
    // Skips the 13 lines from the start line to the end of the ping statistics. What is left
    // begins with the ping run's elapsed time and shows that device 100's other two sections still
    // write their headers and empty statistics, while device 200 is never reached.
    const std::vector<std::string> tail(log.begin() + 13, log.end());
    const std::vector<std::string> expected = {
        "Elapsed Time: 0 sec",
        "",
        "[1/2] Device 100(127.0.0.1): Connection Test 1",
        "",
        "Network connection test to 127.0.0.1(100) [4 connections, 1 operations, 1000 msec delay "
        "per connection, 100 msec delay per operation]",
        "",
        "Test statistics for 127.0.0.1:",
        "",
        "Elapsed Time: 0 sec",
        "",
        "[1/2] Device 100(127.0.0.1): Data Test 1",
        "",
        "Data transfer test to 127.0.0.1(100) [1 connections, 10 operations, 1000 msec delay per "
        "connection, 100 msec delay per operation]",
        "",
        "Test statistics for 127.0.0.1:",
        "",
        "Elapsed Time: 0 sec",
        "",
    };
    EXPECT_EQ(tail, expected);
    // The request after the one that triggered the stop still went out, so two are counted, not
    // one and not the planned four.
    EXPECT_EQ(log[7], "    Packets: Sent = 2, Received = 2, Lost = 0 (0% loss),");
    EXPECT_EQ(echo.requests.size(), 2u);
}

TEST_F(NetworkTestWorkerTest, EarlyEndsShowTheirMessage) {
    // Each row leaves out just one thing the worker needs and keeps the other two valid, so the
    // message can only come from that one check.
    const struct {
        const char* why;
        bool allItems;
        std::string logFile;
        std::set<std::uint32_t> checked;
        const char* message;
    } rows[] = {
        {"no item", false, setup.options.logFile, {100}, "Please select test items first!"},
        {"no log path", true, "", {100}, "Cannot open the log file!"},
        {"nothing checked", true, setup.options.logFile, {}, "Please select devices first!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // A new host per row keeps one row's transcript from satisfying the next row's search.
        RecordingHost h;
        NetworkTestSetup s = setup;
        s.options.allItems = row.allItems;
        s.options.logFile = row.logFile;
        s.selection = SelectionFromList(list, row.checked);
        const NetworkTestResult result = NetworkTestWorker(h, list, s);
        EXPECT_TRUE(result.ended);
        const auto& t = h.Transcript();
        EXPECT_NE(std::find(t.begin(), t.end(), std::string("message: ") + row.message), t.end());
        EXPECT_EQ(t.back(), "finish");
        // Not even the start header is shown, so these checks come before the first line of
        // output.
        EXPECT_TRUE(OutputOf(h).empty());
    }
}

TEST_F(NetworkTestWorkerTest, ACaptureThatCannotStartLeavesTheTestRunning) {
    // Device 200 has ping runs only, which keeps TCP connections out of this test.
    setup.selection = SelectionFromList(list, {200});
    setup.options.packetCapture = true;
    setup.captureLibrary = nullptr;
    const NetworkTestResult result = NetworkTestWorker(host, list, setup);
    const auto& t = host.Transcript();
    EXPECT_NE(std::find(t.begin(), t.end(), "message: Cannot open the capture file!"), t.end());
    // The capture entry is present even though the capture failed, and its file is the log's path
    // with .pcap in place of .test.
    ASSERT_TRUE(result.capture.has_value());
    EXPECT_EQ(result.capture->file, (folder / "site.pcap").string());
    EXPECT_EQ(result.devices.size(), 1u);
    // The third log line is the first run's header, which shows that the test went on after the
    // message.
    EXPECT_EQ(Lines(setup.options.logFile)[2], "[1/1] Device 200(127.0.0.2): Ping Test 1");
    EXPECT_NE(std::find(t.begin(), t.end(), "stop disabled"), t.end());
}

} // namespace
} // namespace orvane

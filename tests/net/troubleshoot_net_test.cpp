// `orvane ping`, `orvane capture` and `orvane test` on the PC side of a bed: ping next to
// iputils ping in the same namespace, captures read back by tshark, and the .test log of a
// minimal test line by line.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "bed_test.h"
#include "registry/device_file.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// 401001 carries the slave 401002; 401003 refuses every configuration block read (48);
// 401099 is listed but no host carries its address.
constexpr const char* kSite = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 401004, "deviceType": 5, "ip": "198.18.4.4", "mask": "255.255.0.0"},
  {"deviceId": 401001, "deviceType": 5, "ip": "198.18.4.1", "mask": "255.255.0.0",
   "slaves": [{"deviceId": 401002, "deviceType": 1}]},
  {"deviceId": 401003, "deviceType": 1, "ip": "198.18.4.3", "mask": "255.255.0.0",
   "tcpFaults": {"refuseCommands": [48]}}
]})";

// Cuts the text at each '\n' and drops it, but a '\r' before it stays on the line, which the check
// of the saved ping transcript relies on. A final newline adds no empty last line: "a\n\n" gives
// "a" and "", and an empty text gives no lines at all. A last line without a newline still counts.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Dates, elapsed seconds and round-trip times vary from run to run.
std::string Masked(const std::string& line) {
    // The date pattern matches anywhere in a line, the other two only a whole line. A changed
    // indent or an extra word therefore stays unmasked and shows up in the comparison, while
    // "Elapsed Time: 7 sec" becomes "Elapsed Time: # sec". The patterns are static so that they
    // are compiled once and not for each line.
    static const std::regex date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    static const std::regex elapsed(R"(^Elapsed Time: \d+ sec$)");
    static const std::regex times(R"(^    Minimum = \d+ms, Maximum = \d+ms, Average = \d+ms$)");
    std::string masked = std::regex_replace(line, date, "DATE");
    masked = std::regex_replace(masked, elapsed, "Elapsed Time: # sec");
    return std::regex_replace(masked, times, "    Minimum = #ms, Maximum = #ms, Average = #ms");
}

// What tshark reads from a capture file: one line per packet with its addresses.
std::vector<std::string> TsharkPackets(const std::string& file, const std::string& fields) {
    // With -T fields tshark prints a line for a packet even when some of the fields are empty, so
    // the number of lines is the number of packets. An ARP packet, for one, has no ip.src but
    // fills the arp fields. -n keeps the addresses numeric, as the callers search for them as
    // text.
    std::string out;
    EXPECT_EQ(test::RunCommand("tshark -n -r " + test::ShellQuote(file) + " -T fields " + fields,
                               &out, false),
              0);
    return SplitLines(out);
}

// The packet count of the "%d packets are captured till DATE" line.
int CapturedCount(const std::string& out) {
    // Returns -1 when the text has no such line. No packet list has that size, so a missing count
    // line fails the callers' comparisons and cannot pass for an empty capture.
    static const std::regex line(R"((\d+) packets are captured till \d{4}-)");
    std::smatch m;
    return std::regex_search(out, m, line) ? std::stoi(m[1]) : -1;
}

// Joins the simulated site of kSite with a device file that describes the same terminals, so that
// the command line can name them by ID. The two must agree on IDs and addresses; 401099 is in the
// device file alone, which makes it the terminal that never answers.
class TroubleshootNetTest : public test::CliBedTest {
protected:
    TroubleshootNetTest() : CliBedTest(kSite) {}
    void SetUp() override {
        CliBedTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here; otherwise the device file would be prepared for a bed that is not up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The device file as a search would leave it, with a terminal that has since gone.
        CDeviceList list;
        // Gives back the slot of the new entry, through which the caller can still fill in slaves.
        // inet_addr yields the address in network byte order, the form ipAddress is given here for
        // parents and slaves alike.
        const auto add = [&list](std::uint32_t id, std::int32_t type, const char* ip) {
            DeviceInfo d = test::Device(id, type);
            d.ipAddress = inet_addr(ip);
            d.port = 1470;
            return list.AddDevice(d);
        };
        add(401004, 5, "198.18.4.4");
        DeviceSlot* parent = add(401001, 5, "198.18.4.1");
        parent->slaveCount = 1;
        parent->slaves[0] = test::Device(401002, 1);
        parent->slaves[0].parentId = 401001;
        parent->slaves[0].ipAddress = inet_addr("198.18.4.1");
        parent->slaves[0].port = 1470;
        add(401003, 1, "198.18.4.3");
        add(401099, 5, "198.18.4.99");
        // Fatal on purpose: after a fatal failure in SetUp the test body does not run, so no test
        // works with a missing device file.
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    }
    std::string File(const std::string& name) const { return (folder / name).string(); }
};

TEST_F(TroubleshootNetTest, PingAnswersAsIputilsPingDoes) {
    // Five pings 200 ms apart with the default payload. The reference below asks for the same with
    // -c 5, -i 0.2 and -s 32, so the two results can be compared.
    const auto ours = Orvane({"--json", "ping", "401004", "--times", "5", "--interval", "200",
                              "--save-output", File("ping.txt")});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const auto doc = nlohmann::json::parse(ours.out);
    ASSERT_EQ(doc.size(), 1u);
    const auto reference =
        test::RunInNamespace(bed_->PcNamespace(), {"ping", "-n", "-c", "5", "-i", "0.2", "-s", "32",
                                                   "-W", "2", "198.18.4.4"});
    ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(reference.out, m, std::regex(R"((\d+) received)")));
    // Held against the count of the reference run rather than a fixed 5. The count has to be read
    // from m here, as the next search overwrites it.
    EXPECT_EQ(doc[0]["received"].get<int>(), std::stoi(m[1]));
    EXPECT_EQ(doc[0]["sent"], 5);
    // Picks the third of the four figures in ping's summary, the maximum. From "=
    // 0.051/0.083/0.120/0.020 ms" it takes 0.120, which sets the limit below to 10 * 0.120 + 5 =
    // 6.2 ms.
    ASSERT_TRUE(
        std::regex_search(reference.out, m, std::regex(R"(= [\d.]+/[\d.]+/([\d.]+)/[\d.]+ ms)")));
    // Of the same order (milliseconds, not some other unit): the fastest reply within ten times
    // the reference's slowest (and a few ms). The fastest, since a loaded machine may hold up
    // any one reply, hardly all of them.
    EXPECT_LE(doc[0]["minimum"].get<double>(), 10 * std::stod(m[1]) + 5) << reference.out;

    // The transcript, as the output list holds it.
    std::vector<std::string> lines;
    for (const auto& line : SplitLines(test::ReadFile(File("ping.txt")))) {
        // SplitLines has removed the '\n', so a CRLF line must still end in '\r' here. The empty()
        // test comes first because back() on an empty string is undefined; even a blank transcript
        // line holds its '\r', which is then cut off.
        ASSERT_FALSE(line.empty() || line.back() != '\r') << "CRLF line ends";
        lines.push_back(line.substr(0, line.size() - 1));
    }
    // The heading, a blank line, five replies, a blank line, two lines of statistics, a blank
    // line, two lines of times and a last blank line make 14. The check is fatal since fixed
    // positions up to 11 are read next.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "Pinging 198.18.4.4 with 32 bytes of data:");
    // Positions 2 to 6 hold the five replies. Both forms of the time are accepted, "time<1ms"
    // without a space and "time=3 ms" with one.
    for (int i = 2; i < 7; ++i)
        EXPECT_TRUE(
            std::regex_match(lines[static_cast<std::size_t>(i)],
                             std::regex(R"(Reply from 198\.18\.4\.4: bytes=32 time(<1|=\d+ )ms)")))
            << lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(lines[9], "    Packets: Sent = 5, Received = 5, Lost = 0 (0% loss),");
    EXPECT_EQ(lines[11], "Approximate round trip times in milli-seconds:");
}

TEST_F(TroubleshootNetTest, WithoutDatagramSocketsARawSocketServes) {
    // Nobody may open ICMP datagram sockets in the PC namespace now; as root the raw socket
    // is taken, whose replies carry their IP header.
    const std::string sysctl = "ip netns exec " + test::ShellQuote(bed_->PcNamespace()) +
                               " sysctl -qw net.ipv4.ping_group_range=";
    // A range whose low end is above its high end holds no group, so not even root's group 0 is
    // let in. The quotes keep "1 0" together as one value; without them the shell would pass the 0
    // as an argument of its own.
    ASSERT_EQ(test::RunCommand(sysctl + test::ShellQuote("1 0")), 0);
    // A raw ICMP socket is handed the ICMP messages of the whole namespace, not just the answers
    // to its own requests. Pinging two terminals in one run checks that each is still credited
    // with its own three replies.
    const auto r = Orvane({"--json", "ping", "401004", "401003", "--times", "3", "--interval", "50",
                           "--size", "1024"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u);
    for (const auto& device : doc)
        EXPECT_EQ(device["received"], 3) << device.dump();
    // With --json the document takes stdout, so the transcript is looked for on stderr. The size
    // has to be the payload alone: if the 20 bytes of the IP header were counted in, this would
    // read 1044.
    EXPECT_NE(r.err.find("Reply from 198.18.4.3: bytes=1024 time"), std::string::npos) << r.err;
}

TEST_F(TroubleshootNetTest, AnAddressThatNeverAnswersIsFullLossAndFailsThePing) {
    const auto r =
        Orvane({"ping", "401099", "--times", "3", "--timeout", "300", "--interval", "100"});
    // As ping(8): no reply, exit status 1.
    ASSERT_EQ(r.status, 1) << r.err;
    const auto lines = SplitLines(r.out);
    const std::vector<std::string> expected = {
        "Pinging 198.18.4.99 with 32 bytes of data:",
        "",
        "Request timed out.",
        "Request timed out.",
        "Request timed out.",
        "",
        "Ping statistics for 198.18.4.99:",
        "    Packets: Sent = 3, Received = 0, Lost = 3 (100% loss),",
        "",
    };
    // The whole transcript is compared, so a section of round-trip times after a full loss would
    // fail here too. The last "" is a real blank line, since SplitLines adds none for the final
    // newline.
    EXPECT_EQ(lines, expected);
}

// The transcript goes to stdout only: stderr (not a terminal here) has the progress, never a
// transcript line again.
TEST_F(TroubleshootNetTest, TranscriptLinesAreNotRepeatedOnStderr) {
    // One terminal that answers and one that does not, to cover both reply and timeout lines. The
    // exit status is left out because the second ping ends with 1.
    for (const char* id : {"401004", "401099"}) {
        SCOPED_TRACE(id);
        const auto r = Orvane({"ping", id, "--times", "2", "--timeout", "300", "--interval", "50"});
        // Without any output the loop below would have nothing to compare and would pass. The
        // check after it does the same for stderr, which must hold the progress text.
        ASSERT_NE(r.out, "") << r.err;
        EXPECT_NE(r.err.find("Testing network connections using Ping messages."), std::string::npos)
            << r.err;
        const auto errLines = SplitLines(r.err);
        for (const auto& line : SplitLines(r.out)) {
            // Blank lines are passed over because they carry no text that could tell a repeated
            // transcript line from ordinary spacing on stderr.
            if (!line.empty()) {
                EXPECT_EQ(std::count(errLines.begin(), errLines.end(), line), 0) << line;
            }
        }
    }
}

TEST_F(TroubleshootNetTest, UsageAndOptionChecks) {
    // Each row is a command line and a piece of the message it must print on stderr. The sizes 15
    // and 1025 lie just outside the limits of 16 and 1024, and the IDs 123 and 5 are not in the
    // device file.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"ping", "401004", "--size", "15"}, "Please enter an integer between 16 and 1024."},
        {{"ping", "401004", "--size", "1025"}, "Please enter an integer between 16 and 1024."},
        {{"ping", "401004", "--times", "x"}, "Please enter a positive integer."},
        {{"ping", "123"}, "no device has the ID 123"},
        {{"capture", "5", "--file", "x.pcap"}, "no device has the ID 5"},
        {{"test", "401004", "--level", "huge"}, "--level"},
        {{"test"}, "needs at least one device ID"},
    };
    for (const auto& row : rows) {
        const auto r = Orvane(row.args);
        // Status 2 marks a command that was refused, as distinct from 1, with which a ping that
        // got no reply ends.
        EXPECT_EQ(r.status, 2) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
}

TEST_F(TroubleshootNetTest, CaptureWritesWhatTheFilterLetsThroughAndCountsIt) {
    const std::string file = File("site.pcap");
    auto capture = StartRun({"--devices", devices, "capture", "401004", "--file", file, "--minutes",
                             "1", "--save-output", File("capture.txt")});
    // The zero count on stderr shows that the capture is running. Pings sent before that could be
    // missed, and the count of at least 6 would then fail.
    ASSERT_TRUE(capture->WaitForErr("Captured Packets: 0", 30s)) << capture->ErrSoFar();
    // Traffic to the captured terminal and to one outside the filter.
    ASSERT_EQ(Orvane({"ping", "401004", "--times", "3", "--interval", "50"}).status, 0);
    ASSERT_EQ(Orvane({"ping", "401003", "--times", "3", "--interval", "50"}).status, 0);
    // Ends the capture long before its minute is over. A stop by signal is a normal end: the
    // status is 0 and the transcript still gets its closing lines.
    ASSERT_EQ(kill(capture->Pid(), SIGINT), 0); // Ctrl-C is Stop
    const auto r = capture->Finish(test::kProgramBound);
    ASSERT_EQ(r.status, 0) << r.err;

    const auto lines = SplitLines(r.out);
    // Fatal because the checks below read fixed positions up to 8.
    ASSERT_EQ(lines.size(), 10u) << r.out;
    EXPECT_EQ(Masked(lines[0]), "Start capturing packets at DATE");
    EXPECT_EQ(lines[2], "Capture Filter: (host 198.18.4.4)");
    EXPECT_EQ(lines[4], "Capture Duration: 1 minute"); // the window says "1 minutes"
    EXPECT_EQ(Masked(lines[8]), "End capturing packets at DATE");
    const int count = CapturedCount(r.out);
    // "host" in a capture filter matches ARP packets as well as IP ones, so both pairs of
    // addresses are asked for. Without the arp fields an ARP packet would give a line with no
    // address and fail the search below.
    const auto packets = TsharkPackets(file, "-e ip.src -e ip.dst -e arp.src.proto_ipv4 "
                                             "-e arp.dst.proto_ipv4");
    EXPECT_EQ(static_cast<int>(packets.size()), count);
    EXPECT_GE(count, 6); // three requests and their replies at least
    for (const auto& p : packets)
        EXPECT_NE(p.find("198.18.4.4"), std::string::npos) << p;
    // The saved file has CRLF line ends, and the two pairs in a row stand for the blank line after
    // the filter.
    EXPECT_NE(
        test::ReadFile(File("capture.txt")).find("\r\nCapture Filter: (host 198.18.4.4)\r\n\r\n"),
        std::string::npos);
}

TEST_F(TroubleshootNetTest, MinimalTestLogLineByLineWithItsCapture) {
    const std::string log = File("site.test");
    // The IDs are given out of order and include a slave without its parent, to show that the
    // log's order does not follow the arguments.
    const auto r = Orvane({"test", "401004", "401002", "401003", "401099", "--log", log, "--level",
                           "minimal", "--capture"});
    // The run counts as successful although two of the four devices fail their tests. Their
    // failures are told by the log and the verdicts, not by the exit status as with ping.
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> lines;
    const std::string text = test::ReadFile(log);
    // Unlike the transcripts written by --save-output, the log has plain '\n' line ends.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    for (const auto& line : SplitLines(text))
        lines.push_back(Masked(line));
    const std::string delays = "1000 msec delay per connection, 100 msec delay per operation]";
    // Builds one statistics line of the log. The share of errors is a whole-number division, so
    // tries must not be 0: 10 tries with no success give "Failure = 10 (100% error),". The comma
    // at the end belongs to the format.
    const auto step = [](const char* name, int tries, int successes) {
        const int failures = tries - successes;
        return "    " + std::string(name) + ": Try = " + std::to_string(tries) +
               ", Success = " + std::to_string(successes) +
               ", Failure = " + std::to_string(failures) + " (" +
               std::to_string(failures * 100 / tries) + "% error),";
    };
    // Builds the log section of one ping run of four requests. At the minimal level replies leave
    // no line of their own, while each timeout leaves an "ERR:" line. The round-trip section is
    // there only if the terminal answered.
    const auto pingRun = [](const std::string& head, const std::string& address, bool answered) {
        std::vector<std::string> v = {head, "", "Pinging " + address + " with 32 bytes of data:"};
        if (!answered)
            v.insert(v.end(), 4, "ERR: Request timed out.");
        v.insert(v.end(), {"", "Ping statistics for " + address + ":",
                           answered ? "    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),"
                                    : "    Packets: Sent = 4, Received = 0, Lost = 4 (100% loss),",
                           ""});
        if (answered)
            v.insert(v.end(), {"Approximate round trip times in milli-seconds:",
                               "    Minimum = #ms, Maximum = #ms, Average = #ms", ""});
        v.insert(v.end(), {"", "Elapsed Time: # sec", ""});
        return v;
    };
    // Closes a connection or data section. It takes the heading and any "ERR:" lines as they are
    // and adds the statistics, with a blank line after each step, and the elapsed time.
    const auto tail = [](std::vector<std::string> v, const std::string& address,
                         const std::vector<std::string>& steps) {
        v.insert(v.end(), {"", "Test statistics for " + address + ":"});
        for (const auto& s : steps)
            v.insert(v.end(), {s, ""});
        v.insert(v.end(), {"", "Elapsed Time: # sec", ""});
        return v;
    };
    std::vector<std::string> expected = {"Start networking test at DATE", ""};
    const auto append = [&expected](const std::vector<std::string>& v) {
        expected.insert(expected.end(), v.begin(), v.end());
    };
    // In the tree's order, not the list's: first a slave (its terminal 401001 is not checked),
    // through its parent's address; it is not pinged.
    append(tail(
        {"[1/4] Device 401002(198.18.4.1): Connection Test 1", "",
         "Network connection test to 198.18.4.1(401002) [4 connections, 1 operations, " + delays},
        "198.18.4.1",
        {step("Connection", 4, 4), step("Check Status", 4, 4), step("Read Log Cache", 4, 4)}));
    // The tries follow from the heading: 1 connection with 10 operations gives 10 of each read and
    // write, where the connection test's 4 connections with 1 operation each gave 4.
    append(
        tail({"[1/4] Device 401002(198.18.4.1): Data Test 1", "",
              "Data transfer test to 198.18.4.1(401002) [1 connections, 10 operations, " + delays},
             "198.18.4.1",
             {step("Connection", 1, 1), step("Read Log", 10, 10), step("Read Config", 10, 10),
              step("Write Config", 10, 10)}));
    // A terminal that refuses the configuration read: nothing is written back.
    append(pingRun("[2/4] Device 401003(198.18.4.3): Ping Test 1", "198.18.4.3", true));
    append(tail(
        {"[2/4] Device 401003(198.18.4.3): Connection Test 1", "",
         "Network connection test to 198.18.4.3(401003) [4 connections, 1 operations, " + delays},
        "198.18.4.3",
        {step("Connection", 4, 4), step("Check Status", 4, 4), step("Read Log Cache", 4, 4)}));
    std::vector<std::string> refused = {
        "[2/4] Device 401003(198.18.4.3): Data Test 1", "",
        "Data transfer test to 198.18.4.3(401003) [1 connections, 10 operations, " + delays};
    // One error line for each of the 10 operations. The log reads in the same loop still succeed,
    // and as no configuration was read the statistics have no "Write Config" line at all, rather
    // than one with 0 tries.
    refused.insert(refused.end(), 10, "ERR:     Cannot read the output config: -111");
    append(tail(refused, "198.18.4.3",
                {step("Connection", 1, 1), step("Read Log", 10, 10), step("Read Config", 10, 0)}));
    // A healthy terminal.
    append(pingRun("[3/4] Device 401004(198.18.4.4): Ping Test 1", "198.18.4.4", true));
    append(tail(
        {"[3/4] Device 401004(198.18.4.4): Connection Test 1", "",
         "Network connection test to 198.18.4.4(401004) [4 connections, 1 operations, " + delays},
        "198.18.4.4",
        {step("Connection", 4, 4), step("Check Status", 4, 4), step("Read Log Cache", 4, 4)}));
    append(
        tail({"[3/4] Device 401004(198.18.4.4): Data Test 1", "",
              "Data transfer test to 198.18.4.4(401004) [1 connections, 10 operations, " + delays},
             "198.18.4.4",
             {step("Connection", 1, 1), step("Read Log", 10, 10), step("Read Config", 10, 10),
              step("Write Config", 10, 10)}));
    // A terminal that is gone.
    append(pingRun("[4/4] Device 401099(198.18.4.99): Ping Test 1", "198.18.4.99", false));
    std::vector<std::string> gone = {
        "[4/4] Device 401099(198.18.4.99): Connection Test 1", "",
        "Network connection test to 198.18.4.99(401099) [4 connections, 1 operations, " + delays};
    // Each of the 4 connections is tried and fails by itself. No operation is reached, so
    // "Connection" is the only step in the statistics; the data test below makes a single attempt
    // and has a single error line.
    gone.insert(gone.end(), 4, "ERR:     Cannot connect to the device: -112");
    append(tail(gone, "198.18.4.99", {step("Connection", 4, 0)}));
    append(
        tail({"[4/4] Device 401099(198.18.4.99): Data Test 1", "",
              "Data transfer test to 198.18.4.99(401099) [1 connections, 10 operations, " + delays,
              "ERR:     Cannot connect to the device: -112"},
             "198.18.4.99", {step("Connection", 1, 0)}));
    // Compares the log as a whole, so a missing, extra or misplaced line fails as well as a
    // changed one.
    EXPECT_EQ(lines, expected);

    // The output list: start, the run headers, the capture's count, then the end line, which
    // the log never holds.
    const auto out = SplitLines(r.out);
    // Guards the positions counted from the end below: size() is unsigned, and out.size() - 4
    // would wrap round on a shorter list.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(Masked(out[0]), "Start networking test at DATE");
    EXPECT_EQ(Masked(out[out.size() - 2]), "End networking test at DATE");
    EXPECT_EQ(text.find("End networking"), std::string::npos);

    // What each run found, after its header, and the verdicts before the end line; the log
    // holds none of these lines.
    const auto found = [](const char* name, int tries, int successes) {
        return "    " + std::string(name) + ": Try = " + std::to_string(tries) +
               ", Success = " + std::to_string(successes) +
               ", Failure = " + std::to_string(tries - successes);
    };
    const std::vector<std::string> connectionRun = {
        found("Connection", 4, 4), found("Check Status", 4, 4), found("Read Log Cache", 4, 4)};
    const std::vector<std::string> dataRun = {found("Connection", 1, 1), found("Read Log", 10, 10),
                                              found("Read Config", 10, 10),
                                              found("Write Config", 10, 10)};
    const std::string answered = "    Ping: 4 sent, 4 received, 0% loss";
    // Collects the expected result lines in the order the devices are tested, with the verdicts of
    // all four devices last.
    std::vector<std::string> results;
    const auto expect = [&results](const std::vector<std::string>& v) {
        results.insert(results.end(), v.begin(), v.end());
    };
    expect(connectionRun); // 401002, a slave: not pinged
    expect(dataRun);
    expect({answered}); // 401003
    expect(connectionRun);
    expect({found("Connection", 1, 1), found("Read Log", 10, 10), found("Read Config", 10, 0)});
    expect({answered}); // 401004
    expect(connectionRun);
    expect(dataRun);
    expect({"    Ping: 4 sent, 0 received, 100% loss", found("Connection", 4, 0),
            found("Connection", 1, 0)}); // 401099, gone
    expect({"Device 401002(198.18.4.1): passed", "Device 401003(198.18.4.3): failed (Data Test 1)",
            "Device 401004(198.18.4.4): passed",
            "Device 401099(198.18.4.99): failed (Ping Test 1, Connection Test 1, Data Test 1)"});
    std::vector<std::string> shown;
    for (const auto& line : out) {
        // rfind with position 0 can match only at the start, so this asks whether the line begins
        // with the text. Run headers begin with "[" and are left out.
        if (line.rfind("    ", 0) == 0 || line.rfind("Device ", 0) == 0)
            shown.push_back(line);
        // Only ping results and verdicts are searched for in the log. A step line such as "
        // Connection: Try = 4, Success = 4, Failure = 0" is also the beginning of the log's own
        // statistics line, which goes on with " (0% error),", so a text search would find it
        // there.
        if (line.rfind("    Ping:", 0) == 0 || line.rfind("Device ", 0) == 0) {
            EXPECT_EQ(text.find(line), std::string::npos) << line;
        }
    }
    EXPECT_EQ(shown, results);
    EXPECT_EQ(out[out.size() - 4], "Device 401099(198.18.4.99): failed (Ping Test 1, Connection "
                                   "Test 1, Data Test 1)");

    // The capture beside the log: every packet to or from a tested address (the slave's
    // parent's included), as many as the transcript reports.
    const int count = CapturedCount(r.out);
    const auto packets = TsharkPackets(File("site.pcap"), "-e ip.src -e ip.dst "
                                                          "-e arp.src.proto_ipv4 "
                                                          "-e arp.dst.proto_ipv4");
    EXPECT_EQ(static_cast<int>(packets.size()), count) << r.out;
    // The two answered pings make only 16 packets, 4 requests and 4 replies each, so passing 40
    // counts on the traffic of the connection and data tests as well.
    EXPECT_GT(count, 40);
    const std::regex tested(R"(198\.18\.4\.(4|1|3|99)\b)");
    for (const auto& p : packets)
        EXPECT_TRUE(std::regex_search(p, tested)) << p;
}

} // namespace
} // namespace orvane

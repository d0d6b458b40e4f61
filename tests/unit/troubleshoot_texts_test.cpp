// The troubleshooting texts and files: capture filters, the test plan by level, the capture
// file beside a test log, and the output list's text files.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/ipv4_text.h"
#include "support/temp_folder.h"
#include "troubleshoot/capture_filter.h"
#include "troubleshoot/capture_workers.h"
#include "troubleshoot/test_plan.h"
#include "troubleshoot/transcript_file.h"

namespace orvane {
namespace {

// Each text must be a valid IPv4 address, because the result of ParseIpv4 is dereferenced
// unchecked. The order of the texts is kept, and the filter tests rely on it.
std::vector<std::uint32_t> Hosts(std::initializer_list<const char*> texts) {
    std::vector<std::uint32_t> hosts;
    for (const char* t : texts)
        hosts.push_back(*ParseIpv4(t));
    return hosts;
}

// The first two rows show that allProtocols outranks the single flags: with all four set there is
// still no protocol part. " and " joins the two parts only when both exist, so a filter without
// hosts ends after the protocols, and one with neither part is the empty string.
TEST(CaptureFilter, ProtocolAndHostPartsAsTheCommandBuildsThem) {
    const struct {
        bool all, tcp, udp, arp;
        std::vector<std::uint32_t> hosts;
        const char* filter;
    } rows[] = {
        {true, false, false, false, Hosts({"198.18.1.20", "198.18.1.21"}),
         "(host 198.18.1.20 or 198.18.1.21)"},
        {true, true, true, true, Hosts({"198.18.1.20"}), "(host 198.18.1.20)"},
        {false, false, true, true, Hosts({"198.18.1.20"}), "(udp or arp) and (host 198.18.1.20)"},
        {false, true, true, false, Hosts({"198.18.1.20", "198.18.1.21"}),
         "(tcp or udp) and (host 198.18.1.20 or 198.18.1.21)"},
        {false, true, false, false, {}, "(tcp)"},
        {false, false, true, false, {}, "(udp)"},
        {false, false, false, true, {}, "(arp)"},
        {false, true, false, true, {}, "(tcp or arp)"},
        {false, true, true, true, {}, "(tcp or udp or arp)"},
        // Only slaves checked: no host, so everything of the adapter with "All".
        {true, false, false, false, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.filter);
        CaptureOptions options;
        options.allProtocols = row.all;
        options.tcp = row.tcp;
        options.udp = row.udp;
        options.arp = row.arp;
        // The filter is built in two steps: the protocol part comes from the options alone, then
        // the host part is added to it. An empty protocol part must leave no "()" and no leading "
        // and ".
        EXPECT_EQ(BuildCaptureFilter(BuildProtocolFilter(options), row.hosts), row.filter);
    }
}

// The expected length is 19 for the protocols, 5 for " and ", 6 for "(host ", 100 * 14 for the
// addresses, 99 * 4 for the separators and 1 for the bracket: 1827 characters, well above the 1023
// checked below.
TEST(CaptureFilter, ManyHostsAreNeverCut) {
    std::vector<std::uint32_t> hosts;
    // Adding 100 keeps the last octet at three digits, 100 to 199, so all addresses are equally
    // long.
    for (int i = 0; i < 100; ++i)
        hosts.push_back(*ParseIpv4("198.18.100." + std::to_string(i + 100)));
    const std::string filter = BuildCaptureFilter("(tcp or udp or arp)", hosts);
    EXPECT_GT(filter.size(), 1023u);
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(filter.rfind("(tcp or udp or arp) and (host 198.18.100.100 or ", 0), 0u);
    EXPECT_EQ(filter.substr(filter.size() - 19), " or 198.18.100.199)");
    std::size_t ors = 0;
    // The search text includes "198." so that the " or " between the protocols is not counted. 100
    // hosts give 99 separators, so a host dropped from the middle would show here.
    for (std::size_t at = filter.find(" or 198."); at != std::string::npos;
         at = filter.find(" or 198.", at + 1))
        ++ors;
    EXPECT_EQ(ors, 99u);
}

// Only a final ".test" is replaced. Another ending, even the similar ".tests", stays and gets
// ".pcap" appended, and a folder named "a.test" is left alone. In each row the capture path
// therefore differs from the log's, so writing the capture cannot overwrite the log.
TEST(TestCaptureFile, TheLogsEndingBecomesPcapAndNeverTheLogItself) {
    const struct {
        const char* log;
        const char* capture;
    } rows[] = {
        {"/tmp/site.test", "/tmp/site.pcap"},
        {"/tmp/a.test/site.test", "/tmp/a.test/site.pcap"},
        {"/tmp/site.log", "/tmp/site.log.pcap"},
        {"/tmp/site", "/tmp/site.pcap"},
        {"/tmp/site.tests", "/tmp/site.tests.pcap"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TestCapturePath(row.log), row.capture) << row.log;
}

// Levels outside 0 to 3 must give the numbers of level 1. Timeouts, intervals and delays are the
// same at each level, so they are checked as constants and not listed in the table.
TEST(TestPlanTable, EachLevelAsTheTableSays) {
    const struct {
        int level;
        int pingRuns;
        std::array<int, 4> ping; // times, size of run 1, then of run 2
        int connections, connectionOps, dataConnections, dataOps;
    } rows[] = {
        {0, 1, {4, 32, 0, 0}, 4, 1, 1, 10},
        {1, 1, {10, 512, 0, 0}, 10, 10, 4, 10},
        {2, 1, {1000, 1024, 0, 0}, 100, 10, 10, 100},
        {3, 2, {10000, 32, 10000, 1024}, 1000, 100, 100, 1000},
        {-1, 1, {10, 512, 0, 0}, 10, 10, 4, 10}, // no selection counts as Normal
        {4, 1, {10, 512, 0, 0}, 10, 10, 4, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        // The item choice keeps its defaults here, and the plan must then hold ping, connection
        // and data runs together.
        TestOptions options;
        options.testLevel = row.level;
        const TestPlan plan = BuildTestPlan(options);
        // The run count is asserted before the runs are read, so a wrong count ends the test here
        // and the loop does not look at unused entries.
        ASSERT_EQ(plan.pingRunCount, row.pingRuns);
        for (int k = 0; k < row.pingRuns; ++k) {
            const PingRun& run = plan.pingRuns[static_cast<std::size_t>(k)];
            // The table keeps times and size in pairs: run k has its times at 2k and its size at
            // 2k + 1. For level 3, run 1 reads entries 2 and 3, which are 10000 and 1024.
            EXPECT_EQ(run.times, row.ping[static_cast<std::size_t>(2 * k)]);
            EXPECT_EQ(run.dataSize, row.ping[static_cast<std::size_t>(2 * k + 1)]);
            EXPECT_EQ(run.timeoutMs, 2000);
            EXPECT_EQ(run.intervalMs, 200);
        }
        ASSERT_EQ(plan.connectionRunCount, 1);
        const ConnectionRun& c = plan.connectionRuns[0];
        EXPECT_EQ(c.connections, row.connections);
        EXPECT_EQ(c.operations, row.connectionOps);
        EXPECT_TRUE(c.checkStatus && c.readLogCache);
        EXPECT_EQ(c.delayPerOperationMs, 100);
        EXPECT_EQ(c.delayPerConnectionMs, 1000);
        ASSERT_EQ(plan.dataRunCount, 1);
        const DataRun& d = plan.dataRuns[0];
        EXPECT_EQ(d.connections, row.dataConnections);
        EXPECT_EQ(d.operations, row.dataOps);
        EXPECT_TRUE(d.readLog && d.readConfig && d.writeConfig);
        EXPECT_EQ(d.delayPerOperationMs, 100);
        EXPECT_EQ(d.delayPerConnectionMs, 1000);
    }
}

// With allItems off, an item that is not chosen has a run count of 0. Level 3 shows that the level
// still shapes the chosen item: ping keeps its two runs.
TEST(TestPlanTable, OnlyTheChosenItems) {
    TestOptions options;
    options.allItems = false;
    options.ping = true;
    options.testLevel = 3;
    TestPlan plan = BuildTestPlan(options);
    EXPECT_EQ(plan.pingRunCount, 2);
    EXPECT_EQ(plan.connectionRunCount, 0);
    EXPECT_EQ(plan.dataRunCount, 0);
    options.ping = false;
    options.data = true;
    plan = BuildTestPlan(options);
    EXPECT_EQ(plan.pingRunCount, 0);
    EXPECT_EQ(plan.connectionRunCount, 0);
    EXPECT_EQ(plan.dataRunCount, 1);
}

// Binary mode keeps line endings as they are on disk, so the tests can compare CR LF exactly. A
// file that cannot be opened gives an empty string.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reading splits a line after 1023 characters: 2500 come back as 1023 + 1023 + 454. Lines of
// exactly 1023 and 1022 characters stay whole, with no empty piece after them, and empty lines
// survive in the middle and at the end.
TEST(TranscriptFile, SaveThenOpenGivesTheLinesBackLongOnesInPieces) {
    test::TempFolder folder;
    const std::string path = (folder / "out.txt").string();
    const std::string longLine(2500, 'x');
    const std::vector<std::string> lines = {"Pinging 198.18.1.20 with 32 bytes of data:",
                                            "",
                                            "",
                                            "end",
                                            longLine,
                                            std::string(1023, 'y'),
                                            std::string(1022, 'z'),
                                            ""};
    ASSERT_TRUE(SaveTranscript(path, lines));
    // The first line has 42 characters. Its CR LF and those of the two empty lines add 6, which
    // makes 48.
    EXPECT_EQ(FileBytes(path).substr(0, 48),
              "Pinging 198.18.1.20 with 32 bytes of data:\r\n\r\n\r\n");
    // The old entry must be gone after a successful open: the lines are replaced, not appended to.
    std::vector<std::string> read = {"kept?"};
    ASSERT_TRUE(OpenTranscript(path, read));
    const std::vector<std::string> expected = {lines[0],
                                               "",
                                               "",
                                               "end",
                                               std::string(1023, 'x'),
                                               std::string(1023, 'x'),
                                               std::string(454, 'x'),
                                               lines[5],
                                               lines[6],
                                               ""};
    EXPECT_EQ(read, expected);
}

TEST(TranscriptFile, SaveTakesLinesAppendedWhileSaving) {
    test::TempFolder folder;
    const std::string path = (folder / "out.txt").string();
    std::vector<std::string> lines = {"a", "b"};
    ASSERT_TRUE(SaveTranscript(
        path, [&lines] { return lines.size(); },
        [&lines](std::size_t i) {
            // The limit of 4 lets the list stop growing; without it each line read would add
            // another and saving would not end.
            if (lines.size() < 4)
                lines.push_back("late" + std::to_string(lines.size()));
            return lines[i];
        }));
    EXPECT_EQ(FileBytes(path), "a\r\nb\r\nlate2\r\nlate3\r\n");
}

TEST(TranscriptFile, OpenOfAMissingFileKeepsTheLines) {
    test::TempFolder folder;
    std::vector<std::string> lines = {"kept"};
    EXPECT_FALSE(OpenTranscript((folder / "none.txt").string(), lines));
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
    EXPECT_EQ(CannotOpenFileMessage("/x/none.txt"), "Cannot open the file: /x/none.txt");
    // The folder "no" does not exist, so the file cannot be created and the save must report
    // failure.
    EXPECT_FALSE(SaveTranscript((folder / "no" / "dir.txt").string(), lines));
}

} // namespace
} // namespace orvane

// The Capture command's worker where no packet is read: the file that cannot be created, the
// library that is not loaded, the address that no adapter carries. Nothing is captured or sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "registry/device_tree.h"
#include "support/device_fixtures.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "troubleshoot/capture_workers.h"

namespace orvane {
namespace {

std::vector<std::string> OutputOf(const RecordingHost& host) {
    std::vector<std::string> lines;
    for (const auto& entry : host.Transcript()) {
        if (entry.rfind("output:", 0) == 0)
            lines.push_back(entry.size() > 8 ? entry.substr(8) : "");
    }
    return lines;
}

class CaptureWorkerTest : public ::testing::Test {
protected:
    CaptureWorkerTest() {
        test::Fill(list, {{1}});
        options.captureFile = (folder / "site.pcap").string();
    }
    test::TempFolder folder;
    CDeviceList list;
    RecordingHost host;
    CaptureOptions options;
};

TEST_F(CaptureWorkerTest, AFileThatCannotBeCreatedEndsBeforeAnyLine) {
    options.captureFile = (folder / "no" / "site.pcap").string();
    const CaptureSummary s =
        CaptureWorker(host, nullptr, list, SelectionFromList(list, {1}), options, "127.0.0.1");
    EXPECT_EQ(s.result, kFileCannotOpen);
    EXPECT_TRUE(OutputOf(host).empty());
    const std::vector<std::string> expected = {"caption Capture Packets",
                                               "message: Cannot open the capture file!", "finish"};
    EXPECT_EQ(host.Transcript(), expected);
}

TEST_F(CaptureWorkerTest, FailuresToOpenGiveTheRedLineAndAnEmptyFile) {
    CaptureLibrary library;
    const bool loaded = library.Load() == 0;
    const struct {
        const char* why;
        const CaptureFunctions* fn;
        int code;
    } rows[] = {
        {"library not loaded", nullptr, kCaptureLibraryNotLoaded},
        {"no adapter carries the address", loaded ? &library.Functions() : nullptr,
         loaded ? kCaptureNoAdapter : kCaptureLibraryNotLoaded},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        RecordingHost h;
        const CaptureSummary s =
            CaptureWorker(h, row.fn, list, SelectionFromList(list, {1}), options, "198.18.250.250");
        EXPECT_EQ(s.result, row.code);
        const auto lines = OutputOf(h);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0].rfind("Start capturing packets at ", 0), 0u);
        EXPECT_EQ(lines[2], "Cannot Capture Packets: " + std::to_string(row.code));
        EXPECT_EQ(lines[4].rfind("End capturing packets at ", 0), 0u);
        EXPECT_EQ(lines[5], "");
        const auto& t = h.Transcript();
        EXPECT_NE(std::find(t.begin(), t.end(),
                            "line3 #ff0000: Cannot Capture Packets: " + std::to_string(row.code)),
                  t.end());
        EXPECT_TRUE(std::filesystem::exists(options.captureFile));
        EXPECT_EQ(std::filesystem::file_size(options.captureFile), 0u);
    }
}

// The library's own text for an adapter list it cannot read goes to the host's error log, before
// the failure it leads to, and never to the process's error stream (a window would lose it).
TEST_F(CaptureWorkerTest, TheLibrarysAdapterListErrorGoesToTheHostsLog) {
    CaptureFunctions fn; // the adapter list is the only function reached
    fn.findalldevs = [](pcap_if_t** devices, char* error) {
        *devices = nullptr;
        std::snprintf(error, PCAP_ERRBUF_SIZE, "socket: Operation not permitted");
        return -1;
    };
    testing::internal::CaptureStderr();
    const CaptureSummary s =
        CaptureWorker(host, &fn, list, SelectionFromList(list, {1}), options, "198.18.0.1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.result, kCaptureNoAdapter);
    const auto& t = host.Transcript();
    const auto log = std::find(
        t.begin(), t.end(), "log: Error in pcap_findalldevs_ex: socket: Operation not permitted");
    const auto failure = std::find(t.begin(), t.end(), "output: Cannot Capture Packets: -300");
    ASSERT_NE(log, t.end());
    EXPECT_EQ(std::count(t.begin(), t.end(), *log), 1);
    EXPECT_LT(log, failure);
}

TEST(TestCaptureHostList, CheckedTerminalsAndTheParentsOfCheckedSlaves) {
    CDeviceList list;
    std::vector<DeviceSlot> slots = {test::MakeSlot({1, {{11}}}), test::MakeSlot({2, {{21}}}),
                                     test::MakeSlot({3})};
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].mainInfo.ipAddress = static_cast<std::uint32_t>(i + 1);
    list.ReplaceAll(slots);
    // 1 checked with its slave (once), 2 only through its slave, 3 not at all.
    const auto hosts = TestCaptureHosts(list, SelectionFromList(list, {1, 11, 21}));
    EXPECT_EQ(hosts, (std::vector<std::uint32_t>{1, 2}));
    // The Capture command's own list leaves slaves out.
    EXPECT_EQ(SelectionFromList(list, {11, 21}).CheckedTerminals().size(), 0u);
}

} // namespace
} // namespace orvane

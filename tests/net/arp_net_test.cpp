// ARP discovery end to end: terminals on a bridge announce themselves by the kernel's own ARP
// (answering for the PC's address, or a gratuitous ARP when their link comes back up), and the
// PC side finds them in a capture of its own adapter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <chrono>
#include <future>
#include <thread>

#include "core/ipv4_text.h"
#include "link/capture/arp_discovery.h"
#include "link/host/link_context.h"
#include "link/udp/udp_transport.h"
#include "net_bed.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr const char* kPcAddress = "198.18.0.1";

// One terminal in a foreign subnet that ignores the search, one that answers it, one whose MAC
// carries another vendor's prefix.
constexpr const char* kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    { "deviceId": "0x20780102", "deviceType": 4, "ip": "198.19.50.5", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } },
    { "deviceId": "0x20250001", "deviceType": 3, "ip": "198.18.1.20" },
    { "deviceId": "0x20250002", "deviceType": 3, "ip": "198.18.1.30", "mac": "0a:11:22:25:00:02" }
  ]
})";

class ArpNet : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_ROOT();
        UseTestLinkSettings();
        bed_ = std::make_unique<TestBed>(kSite);
        ASSERT_TRUE(bed_->Up()) << bed_->Error();
        netns_ = std::make_unique<NetnsGuard>(bed_->PcNamespace());
        ASSERT_TRUE(netns_->Entered());
        ASSERT_EQ(library_.Load(), 0);
    }

    void TearDown() override {
        netns_.reset();
        bed_.reset();
    }

    // Resets the terminal at `address` after `delay`, on a thread of its own.
    std::future<bool> ResetLater(const std::string& address, std::chrono::milliseconds delay) {
        return std::async(std::launch::async, [this, address, delay] {
            std::this_thread::sleep_for(delay);
            return bed_->Reset(address);
        });
    }

    static int Count(const std::vector<ArpFinding>& findings, std::uint32_t deviceId,
                     const char* address) {
        return static_cast<int>(std::count_if(findings.begin(), findings.end(), [&](auto& f) {
            return f.deviceId == deviceId && FormatIpv4(f.address) == address;
        }));
    }

    std::unique_ptr<TestBed> bed_;
    std::unique_ptr<NetnsGuard> netns_;
    CaptureLibrary library_;
};

TEST_F(ArpNet, SearchFindsAnsweringAndResetTerminalsButNotForeignPrefix) {
    UdpSocket socket;
    ASSERT_EQ(OpenUdpSocket(kPcAddress, kTerminalUdpPort, socket), kLinkOk);
    auto reset = ResetLater("198.19.50.5", 1500ms);
    std::vector<ArpFinding> findings;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ArpSearch(library_.Functions(), kPcAddress, socket, findings, error), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(reset.get()) << bed_->Error();

    // The answering terminal asks for the PC's address before it can reply to the search.
    EXPECT_GE(Count(findings, 0x20250001, "198.18.1.20"), 1);
    // The terminal in the foreign subnet is heard only by its announcement after the reset;
    // the type hint is the fourth byte of its MAC address.
    EXPECT_GE(Count(findings, 0x20780102, "198.19.50.5"), 1);
    for (const auto& f : findings) {
        if (f.deviceId == 0x20780102) {
            EXPECT_EQ(f.typeHint, 0x78);
        }
        EXPECT_NE(FormatIpv4(f.address), "198.18.1.30") << "foreign vendor prefix";
    }
    // The window is fixed: more than five whole seconds, whatever is seen.
    EXPECT_GE(took, 5s);
}

TEST_F(ArpNet, WatchSeesOnlyTheTerminalThatRestarts) {
    auto reset = ResetLater("198.19.50.5", 1000ms);
    std::vector<ArpFinding> findings;
    std::string error;
    EXPECT_EQ(ArpWatch(library_.Functions(), kPcAddress, findings, error), 0);
    EXPECT_TRUE(reset.get()) << bed_->Error();
    EXPECT_GE(Count(findings, 0x20780102, "198.19.50.5"), 1);
    EXPECT_EQ(Count(findings, 0x20250001, "198.18.1.20"), 0) << "nothing made it speak";
}

TEST_F(ArpNet, LocalAddressThatNoAdapterCarries) {
    std::vector<ArpFinding> findings;
    std::string error;
    EXPECT_EQ(ArpWatch(library_.Functions(), "198.18.9.9", findings, error), -300);
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(error, "") << "the adapter list was read";
}

// The commands as a technician runs them, on the PC side of the bed.
class ArpCliNet : public ArpNet {
protected:
    ProgramRun Orvane(std::vector<std::string> args) {
        const char* cli = std::getenv("ORVANE_CLI");
        if (cli == nullptr)
            return {-1, "", "ORVANE_CLI names the orvane program (set by ctest)"};
        args.insert(args.begin(),
                    {cli, "--link-config", TestLinkConfig(), "--local", kPcAddress, "--json"});
        return RunInNamespace(bed_->PcNamespace(), args);
    }

    static const nlohmann::json* Device(const nlohmann::json& list, std::uint32_t deviceId) {
        for (const auto& d : list)
            if (d["deviceId"] == deviceId)
                return &d;
        return nullptr;
    }
};

TEST_F(ArpCliNet, AdvancedSearchFindsTheTerminalThatIgnoresTheSearch) {
    auto reset = ResetLater("198.19.50.5", 1500ms);
    const ProgramRun run = Orvane({"adv-search"});
    EXPECT_TRUE(reset.get()) << bed_->Error();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Found "), std::string::npos) << run.err;
    const auto list = nlohmann::json::parse(run.out);

    // Classified by its MAC code 0x78 (120), at the address its ARP carried, and its settings
    // read afterwards like a searched terminal's.
    const auto* hidden = Device(list, 0x20780102);
    ASSERT_NE(hidden, nullptr) << run.out;
    EXPECT_EQ((*hidden)["deviceType"], 4);
    EXPECT_EQ((*hidden)["ipAddress"], "198.19.50.5");
    EXPECT_EQ((*hidden)["subnetMask"], "255.255.255.0");
    EXPECT_EQ((*hidden)["statusText"], "") << "configuration read";
    EXPECT_NE(Device(list, 0x20250001), nullptr);
    EXPECT_EQ(Device(list, 0x20250002), nullptr) << "foreign vendor prefix";
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(ArpCliNet, DetectFindsATerminalResetDuringTheWatch) {
    auto reset = ResetLater("198.19.50.5", 5000ms); // in the second pass
    const ProgramRun run = Orvane({"detect", "--passes", "2"});
    EXPECT_TRUE(reset.get()) << bed_->Error();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Found 1 new devices."), std::string::npos) << run.err;
    const auto list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 1u) << run.out;
    EXPECT_EQ(list[0]["deviceId"], 0x20780102);
    EXPECT_EQ(list[0]["ipAddress"], "198.19.50.5");
    EXPECT_EQ(list[0]["deviceType"], 4);
    EXPECT_EQ(list[0]["port"], -1) << "Detect reads no configuration";
}

TEST_F(ArpCliNet, WithoutCaptureRightsTheCommandsReportTheirCodes) {
    // The same commands run by an unprivileged user: the adapter cannot be opened.
    const char* cli = std::getenv("ORVANE_CLI");
    ASSERT_NE(cli, nullptr);
    for (const char* command : {"adv-search", "detect"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {
            "/usr/bin/setpriv", "--reuid=65534",  "--regid=65534", "--clear-groups", cli,
            "--link-config",    TestLinkConfig(), "--local",       kPcAddress,       command};
        if (std::string(command) == "detect")
            args.insert(args.end(), {"--passes", "1"});
        const ProgramRun run = RunInNamespace(bed_->PcNamespace(), args);
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string expected = std::string(command) == "detect"
                                         ? "Cannot detect devices: -301"
                                         : "Cannot search devices: -301";
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    }
}

TEST_F(ArpCliNet, LocalAddressThatNoAdapterCarries) {
    const ProgramRun run = Orvane({"--local", "198.18.9.9", "detect", "--passes", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Cannot detect devices: -300"), std::string::npos) << run.err;
}

} // namespace
} // namespace orvane

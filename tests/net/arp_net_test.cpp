// ARP discovery end to end: terminals on a bridge announce themselves by the kernel's own ARP
// (answering for the PC's address, or a gratuitous ARP when their link comes back up), and the
// PC side finds them in a capture of its own adapter.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bed_test.h"
#include "core/ipv4_text.h"
#include "link/capture/arp_discovery.h"
#include "link/host/link_context.h"
#include "link/udp/udp_transport.h"

namespace orvane {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr const char* kPcAddress = "198.18.0.1";
constexpr auto kReadyBound = 30s; // far beyond how long a capture or the bed takes to be ready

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

// Says when the capture of the code under test is open: it sets the capture filter once the
// handle is active, and every frame on the wire after that is seen. The code gets the loaded
// library's functions with the filter call wrapped.
class CaptureOpened {
public:
    explicit CaptureOpened(const CaptureFunctions& library) : functions_(library) {
        const std::lock_guard lock(mutex_);
        real_ = library.setfilter;
        opened_ = false;
        ended_ = false;
        functions_.setfilter = &SetFilter;
    }

    const CaptureFunctions& Functions() const { return functions_; }

    // The code under test returned: nothing opens any more.
    void Ended() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    // True once the filter is set; false when the code ended first or after `bound`.
    static bool Wait(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [] { return opened_ || ended_; });
        return opened_;
    }

private:
    static int SetFilter(pcap_t* handle, bpf_program* program) {
        const int rc = real_(handle, program);
        {
            const std::lock_guard lock(mutex_);
            opened_ = rc == 0;
        }
        changed_.notify_all();
        return rc;
    }

    CaptureFunctions functions_;
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline decltype(&::pcap_setfilter) real_ = nullptr;
    static inline bool opened_ = false;
    static inline bool ended_ = false;
};

// The bed is ready for ARP when every bridge port forwards: nothing a terminal announces is
// lost on the bridge.
void ExpectForwarding(const TestBed& bed) {
    EXPECT_TRUE(bed.WaitForwarding(kReadyBound)) << "the bridge ports do not forward";
}

int Count(const std::vector<ArpFinding>& findings, std::uint32_t deviceId, const char* address) {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [&](auto& f) {
        return f.deviceId == deviceId && FormatIpv4(f.address) == address;
    }));
}

class ArpNet : public BedTest {
protected:
    ArpNet() : BedTest(kSite) {}

    void SetUp() override {
        BedTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(library_.Load(), 0);
        ExpectForwarding(*bed_);
    }

    // Resets the terminal at `address` as soon as the capture is open, on a thread of its own.
    std::future<bool> ResetWhenOpen(const std::string& address) {
        return std::async(std::launch::async, [this, address] {
            if (!CaptureOpened::Wait(kReadyBound)) {
                ADD_FAILURE() << "the capture did not open";
                return false;
            }
            return bed_->Reset(address);
        });
    }

    CaptureLibrary library_;
};

TEST_F(ArpNet, SearchFindsAnsweringAndResetTerminalsButNotForeignPrefix) {
    UdpSocket socket;
    ASSERT_EQ(OpenUdpSocket(kPcAddress, kTerminalUdpPort, socket), kLinkOk);
    CaptureOpened capture(library_.Functions());
    auto reset = ResetWhenOpen("198.19.50.5");
    std::vector<ArpFinding> findings;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ArpSearch(capture.Functions(), kPcAddress, socket, findings, error), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    capture.Ended();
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
    CaptureOpened capture(library_.Functions());
    auto reset = ResetWhenOpen("198.19.50.5");
    std::vector<ArpFinding> findings;
    std::string error;
    EXPECT_EQ(ArpWatch(capture.Functions(), kPcAddress, findings, error), 0);
    capture.Ended();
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
class ArpCliNet : public CliBedTest {
protected:
    ArpCliNet() : CliBedTest(kSite) {}

    void SetUp() override {
        CliBedTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ExpectForwarding(*bed_);
    }

    static std::vector<std::string> JsonArgs(std::vector<std::string> args) {
        args.insert(args.begin(), {"--local", kPcAddress, "--json"});
        return args;
    }

    // True once `running` has a capture open on the PC side: a packet socket of its own with
    // the filter set (ss prints the filter on the line after the socket's owner).
    bool CaptureOpen(const RunningProgram& running) const {
        const std::string owner = "pid=" + std::to_string(running.Pid()) + ",";
        std::string sockets;
        RunCommand("ip netns exec " + ShellQuote(bed_->PcNamespace()) + " ss -0 -b -n -p",
                   &sockets);
        std::istringstream lines(sockets);
        bool ours = false;
        for (std::string line; std::getline(lines, line);) {
            if (ours && line.find("bpf filter") != std::string::npos)
                return true;
            ours = line.find(owner) != std::string::npos;
        }
        return false;
    }

    // Waits until CaptureOpen(); false when the program ended or `bound` passed first.
    bool WaitForCapture(const RunningProgram& running, std::chrono::milliseconds bound) const {
        bool open = false;
        WaitUntil([&] { return (open = CaptureOpen(running)) || !running.Running(); }, bound);
        return open;
    }

    // Runs the command and resets the terminal at `address` once `ready` says so.
    ProgramRun RunAndReset(const std::vector<std::string>& args, const std::string& address,
                           const std::function<bool(const RunningProgram&)>& ready,
                           bool& resetDone) {
        const auto running = StartRun(JsonArgs(args));
        resetDone = false;
        if (running->Started() && ready(*running))
            resetDone = bed_->Reset(address);
        else
            ADD_FAILURE() << "not ready for the reset; printed so far:\n" << running->ErrSoFar();
        return running->Finish(kProgramBound);
    }

    static const nlohmann::json* Device(const nlohmann::json& list, std::uint32_t deviceId) {
        for (const auto& d : list)
            if (d["deviceId"] == deviceId)
                return &d;
        return nullptr;
    }
};

TEST_F(ArpCliNet, AdvancedSearchFindsTheTerminalThatIgnoresTheSearch) {
    bool reset = false;
    const ProgramRun run = RunAndReset(
        {"adv-search"}, "198.19.50.5",
        [this](const RunningProgram& p) { return WaitForCapture(p, kReadyBound); }, reset);
    EXPECT_TRUE(reset) << bed_->Error();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Found "), std::string::npos) << run.err;
    // After a search the devices sit beside the warnings about the site.
    const auto list = nlohmann::json::parse(run.out).at("devices");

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
    // In the second pass: the first one ended (its capture closed before the line is shown),
    // and the second capture is open.
    bool reset = false;
    const ProgramRun run = RunAndReset(
        {"detect", "--passes", "2"}, "198.19.50.5",
        [this](const RunningProgram& p) {
            return p.WaitForErr("Found 0 new devices.", kReadyBound) &&
                   WaitForCapture(p, kReadyBound);
        },
        reset);
    EXPECT_TRUE(reset) << bed_->Error();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Found 1 new device."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Press Ctrl-C to stop."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Stop button"), std::string::npos) << run.err;
    const auto list = nlohmann::json::parse(run.out).at("devices");
    ASSERT_EQ(list.size(), 1u) << run.out;
    EXPECT_EQ(list[0]["deviceId"], 0x20780102);
    EXPECT_EQ(list[0]["ipAddress"], "198.19.50.5");
    EXPECT_EQ(list[0]["deviceType"], 4);
    EXPECT_TRUE(list[0]["port"].is_null()) << "Detect reads no configuration";
}

TEST_F(ArpCliNet, WithoutCaptureRightsTheCommandsReportTheirCodes) {
    // The same commands run by an unprivileged user: the adapter cannot be opened.
    for (const char* command : {"adv-search", "detect"}) {
        SCOPED_TRACE(command);
        auto args = CommandLineAsNobody({"--local", kPcAddress, command});
        if (std::string(command) == "detect")
            args.insert(args.end(), {"--passes", "1"});
        const ProgramRun run = RunInNamespace(bed_->PcNamespace(), args);
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string expected = std::string(command) == "detect"
                                         ? "Cannot detect devices: -301"
                                         : "Cannot search devices: -301";
        EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
        // The reason stays on the message's line; the missing right follows on the next.
        EXPECT_NE(run.err.find(expected +
                               " (the capture adapter could not be opened)\n"
                               "needs cap_net_raw: run as root or see orvane-setcap(8)\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST_F(ArpCliNet, LocalAddressThatNoAdapterCarries) {
    // Bad usage, said before anything is captured: the line names the adapters there are.
    const ProgramRun run = Run(JsonArgs({"--local", "198.18.9.9", "detect", "--passes", "1"}));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err.rfind("orvane: --local 198.18.9.9 is on no adapter of this PC (adapters: ", 0), 0u)
        << run.err;
    EXPECT_NE(run.err.find(std::string(kPcAddress) + ")"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

} // namespace
} // namespace orvane

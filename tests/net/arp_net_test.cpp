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
#include <net/if.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

#include "bed_test.h"
#include "core/fd.h"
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
    ArpCapture watch;
    EXPECT_EQ(ArpWatch(capture.Functions(), kPcAddress, watch, findings, error), 0);
    capture.Ended();
    EXPECT_TRUE(reset.get()) << bed_->Error();
    EXPECT_GE(Count(findings, 0x20780102, "198.19.50.5"), 1);
    EXPECT_EQ(Count(findings, 0x20250001, "198.18.1.20"), 0) << "nothing made it speak";
}

TEST_F(ArpNet, LocalAddressThatNoAdapterCarries) {
    std::vector<ArpFinding> findings;
    std::string error;
    ArpCapture watch;
    EXPECT_EQ(ArpWatch(library_.Functions(), "198.18.9.9", watch, findings, error), -300);
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(error, "") << "the adapter list was read";
}

// The commands as a technician runs them, on the PC side of the bed.
class ArpCliNet : public CliBedTest {
protected:
    explicit ArpCliNet(const char* site = kSite) : CliBedTest(site) {}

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

    // The inode of the capture `running` has open on the PC side: a packet socket of its own
    // with the filter set (ss prints the socket's owner and inode on its first line, the filter
    // on one of the lines indented under it). Empty while it has none.
    std::string CaptureSocket(const RunningProgram& running) const {
        const std::string owner = "pid=" + std::to_string(running.Pid()) + ",";
        std::string sockets;
        RunCommand("ip netns exec " + ShellQuote(bed_->PcNamespace()) + " ss -0 -b -e -n -p",
                   &sockets);
        std::istringstream lines(sockets);
        std::string inode; // of the socket whose lines are read, when it is ours
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
                inode.clear();
                const auto at = line.find(" ino:");
                if (line.find(owner) != std::string::npos && at != std::string::npos)
                    inode = line.substr(at + 5, line.find(' ', at + 5) - (at + 5));
            } else if (!inode.empty() && line.find("bpf filter") != std::string::npos) {
                return inode;
            }
        }
        return {};
    }

    bool CaptureOpen(const RunningProgram& running) const {
        return !CaptureSocket(running).empty();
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
    // After the first pass ended, with the capture still open; a third pass leaves room for a
    // reset that takes longer than a pass on a loaded machine.
    bool reset = false;
    const ProgramRun run = RunAndReset(
        {"detect", "--passes", "3"}, "198.19.50.5",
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

// Terminals in a foreign subnet that ignore the search, each on a host of its own: each is heard
// only when it announces itself.
constexpr const char* kAnnouncingSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    { "deviceId": "0x20780201", "deviceType": 4, "ip": "198.19.60.1", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } },
    { "deviceId": "0x20780202", "deviceType": 4, "ip": "198.19.60.2", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } },
    { "deviceId": "0x20780203", "deviceType": 4, "ip": "198.19.60.3", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } },
    { "deviceId": "0x20780204", "deviceType": 4, "ip": "198.19.60.4", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } },
    { "deviceId": "0x20780205", "deviceType": 4, "ip": "198.19.60.5", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } },
    { "deviceId": "0x20780206", "deviceType": 4, "ip": "198.19.60.6", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } },
    { "deviceId": "0x20780207", "deviceType": 4, "ip": "198.19.60.7", "mask": "255.255.255.0",
      "faults": { "silentSearch": true } }
  ]
})";

// A terminal host's announcement, made at once from any thread: setting its link's hardware
// address again (to the same value) makes its kernel send a gratuitous ARP, as a terminal does
// when it has booted. The socket belongs to the host's namespace, so no thread has to enter it.
class Announcer {
public:
    explicit Announcer(const std::string& ns) {
        const NetnsGuard in(ns);
        if (!in.Entered())
            return;
        socket_ = Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        std::snprintf(request_.ifr_name, sizeof request_.ifr_name, "eth0");
        ready_ = socket_.Valid() && ::ioctl(socket_.Get(), SIOCGIFHWADDR, &request_) == 0;
    }
    bool Ready() const { return ready_; }
    bool Announce() {
        ifreq request = request_;
        return ready_ && ::ioctl(socket_.Get(), SIOCSIFHWADDR, &request) == 0;
    }

private:
    Fd socket_;
    ifreq request_{};
    bool ready_ = false;
};

class ArpMomentsCliNet : public ArpCliNet {
protected:
    ArpMomentsCliNet() : ArpCliNet(kAnnouncingSite) {}

    // The namespace of the terminal host that carries `address`; empty when none does.
    std::string HostOf(const std::string& address) const {
        for (int i = 0;; ++i) {
            const std::string ns = bed_->Namespace("h" + std::to_string(i));
            std::string addresses;
            if (RunCommand("ip -n " + ShellQuote(ns) + " -4 -o addr show dev eth0", &addresses) !=
                0)
                return {};
            if (addresses.find(" inet " + address + "/") != std::string::npos)
                return ns;
        }
    }
};

TEST_F(ArpMomentsCliNet, DetectHearsEveryAnnouncementAlsoBetweenPasses) {
    // Moments after the detect showed its first line, when one terminal each announces itself.
    // Three passes of about four seconds: several moments lie within half a second of the
    // first and the second boundary, where the watch goes over from one pass to the next.
    const struct {
        double seconds;
        const char* address;
        std::uint32_t deviceId;
    } rows[] = {
        {3.0, "198.19.60.1", 0x20780201}, {3.5, "198.19.60.2", 0x20780202},
        {3.8, "198.19.60.3", 0x20780203}, {4.1, "198.19.60.4", 0x20780204},
        {4.4, "198.19.60.5", 0x20780205}, {7.5, "198.19.60.6", 0x20780206},
        {8.2, "198.19.60.7", 0x20780207},
    };
    std::vector<std::unique_ptr<Announcer>> announcers;
    for (const auto& row : rows) {
        const std::string ns = HostOf(row.address);
        ASSERT_FALSE(ns.empty()) << "no host carries " << row.address;
        announcers.push_back(std::make_unique<Announcer>(ns));
        ASSERT_TRUE(announcers.back()->Ready()) << ns;
    }

    const auto running = StartRun(JsonArgs({"detect", "--passes", "3"}));
    ASSERT_TRUE(running->WaitForErr(
        "Reset a device which cannot be found using other searching methods.", kReadyBound))
        << running->ErrSoFar();
    const auto start = std::chrono::steady_clock::now();
    // The announcements come on a schedule of their own while this thread watches the capture.
    std::vector<bool> announced(std::size(rows), false);
    std::thread schedule([&] {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(rows[i].seconds)));
            announced[i] = announcers[i]->Announce();
        }
    });
    // One capture watches through every pass: the socket open in the first pass is the one
    // still open after the second pass has ended.
    std::string first;
    WaitUntil([&] { return !(first = CaptureSocket(*running)).empty() || !running->Running(); },
              kReadyBound);
    const auto passesEnded = [&](int n) {
        const std::string err = running->ErrSoFar();
        int found = 0;
        for (auto at = err.find("Found "); at != std::string::npos; at = err.find("Found ", at + 1))
            ++found;
        return found >= n;
    };
    EXPECT_TRUE(WaitUntil([&] { return passesEnded(2) || !running->Running(); }, kProgramBound));
    const std::string afterTwoPasses = CaptureSocket(*running);
    const ProgramRun run = running->Finish(kProgramBound);
    schedule.join();

    EXPECT_FALSE(first.empty()) << "no capture seen";
    EXPECT_EQ(afterTwoPasses, first) << "the capture was opened again";
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Found 7 new devices."), std::string::npos) << run.err;
    const auto list = nlohmann::json::parse(run.out).at("devices");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].address);
        EXPECT_TRUE(announced[i]);
        const auto* device = Device(list, rows[i].deviceId);
        ASSERT_NE(device, nullptr) << "announced " << rows[i].seconds << " s after the start\n"
                                   << run.err;
        EXPECT_EQ((*device)["ipAddress"], rows[i].address);
        EXPECT_EQ((*device)["deviceType"], 4);
    }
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

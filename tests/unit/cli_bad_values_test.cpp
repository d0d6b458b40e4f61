// The `orvane` program given bad values: every command, run as a process, ends with exit
// status 1 or 2 and one line on stderr naming the problem, writes no file, changes no file,
// and never ends in an uncaught exception or a sanitizer report.
//
// Each run happens in a network namespace of its own (only a loopback that is down), so that
// the commands which list the adapters, or try a terminal before they notice the bad value,
// neither touch the host's routes nor send anything. As root the run also gets a mount
// namespace with a read-only bind of one folder, since root may write into any folder that is
// merely not writable by mode.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <map>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "registry/device_file.h"
#include "support/device_fixtures.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// The child's exit status when it could not set up its namespaces.
constexpr int kNoNamespace = 125;

constexpr std::uint32_t kKnownId = 540100123;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    const auto bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// What the folder holds, file by file (sub-folders by name only).
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] =
            entry.is_regular_file() ? ReadBytes(entry.path()) : std::vector<std::uint8_t>{};
    }
    return files;
}

class CliBadValuesTest : public testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("ORVANE_CLI");
        ASSERT_NE(program, nullptr) << "ORVANE_CLI names the orvane program";
        program_ = program;
        if (const char* source = std::getenv("ORVANE_SOURCE_DIR"))
            linkConfig_ = std::string(source) + "/config/link.conf";

        CDeviceList list;
        DeviceInfo d = test::Device(kKnownId, 1);
        d.ipAddress = inet_addr("198.18.0.10");
        d.subnetMask = inet_addr("255.255.255.0");
        d.port = 1470;
        d.dhcp = 1;
        DeviceSlot* slot = list.AddDevice(d);
        slot->configPending = 0;
        ASSERT_EQ(SaveDeviceFile(list, work / "site.devinfo"), 0);
        site = ReadBytes(work / "site.devinfo");

        std::mt19937 random(17);
        std::vector<std::uint8_t> noise(4096);
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(random());
        WriteBytes(work / "noise.devinfo", noise);
        WriteBytes(work / "empty.devinfo", {});
        WriteBytes(work / "half.devinfo",
                   std::vector<std::uint8_t>(site.begin(), site.begin() + site.size() / 2));
        WriteBytes(work / "noise.log", noise);
        WriteBytes(work / "noise.dat", noise);
        WriteBytes(work / "a-file", {'x'});
        fs::create_directory(work / "a-folder");
        fs::create_directory(work / "read-only");
        fs::copy_file(work / "site.devinfo", work / "read-only" / "site.devinfo");
        // Enough for a user other than root; root gets the read-only bind as well.
        fs::permissions(work / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    }
    void TearDown() override { fs::permissions(work / "read-only", fs::perms::owner_all); }

    // Runs the program in the work folder with `args` after the global options, each `@/`
    // replaced by the work folder.
    Outcome Run(std::vector<std::string> args) {
        std::vector<std::string> argv = {program_};
        if (!linkConfig_.empty())
            argv.insert(argv.end(), {"--link-config", linkConfig_});
        for (auto& arg : args) {
            for (std::size_t at; (at = arg.find("@/")) != std::string::npos;)
                arg.replace(at, 2, work.Path().string() + "/");
            argv.push_back(arg);
        }
        std::vector<char*> pointers;
        for (auto& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        const fs::path outPath = streams / "out", errPath = streams / "err";
        const std::string readOnly = (work / "read-only").string();

        const pid_t child = fork();
        if (child == 0) {
            const bool root = geteuid() == 0;
            if (unshare(root ? CLONE_NEWNET | CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNET) != 0)
                _exit(kNoNamespace);
            if (root &&
                (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount(readOnly.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 mount(nullptr, readOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                       nullptr) != 0))
                _exit(kNoNamespace);
            // Without cap_net_raw a program run by root is like one run by a user: no capture,
            // no raw socket (and this namespace lets no group open ICMP datagram sockets).
            if (withoutNetRaw && prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0)
                _exit(kNoNamespace);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || chdir(work.Path().c_str()) != 0)
                _exit(kNoNamespace);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            return outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadText(outPath);
        outcome.err = ReadText(errPath);
        return outcome;
    }

    bool withoutNetRaw = false;
    test::TempFolder work;
    test::TempFolder streams; // stdout and stderr of the runs, outside the folder they may write
    std::vector<std::uint8_t> site;

private:
    std::string program_;
    std::string linkConfig_;
};

struct BadCase {
    std::vector<std::string> args;
    int status;          // 1: the operation failed, 2: bad usage or settings
    std::string problem; // what the one line says
};

// Every command with a bad value. `@/` is the work folder: site.devinfo lists the terminal
// kKnownId (not reachable here); read-only/ cannot be written; a-file is a file and a-folder
// a folder; noise.* are random bytes. Folders that only a terminal's answer would write into
// (image, log read --out, --save-output) are not reached here.
const BadCase kCases[] = {
    // global options and the device file
    {{"--local", "300.1.2.3", "list"}, 2, "--local needs an IPv4 address"},
    {{"--local", "198.18.0.2", "search"},
     2,
     "orvane: --local 198.18.0.2 is on no adapter of this PC (adapters: "},

    {{"--local", "-1", "list"}, 2, "--local needs an IPv4 address"},
    {{"--link-config", "@/missing/link.conf", "list"}, 2, "link"},
    {{"--devices", "@/noise.devinfo", "list"}, 1, "Cannot load the device information file"},
    {{"--devices", "@/empty.devinfo", "list"}, 1, "Cannot load the device information file"},
    {{"--devices", "@/half.devinfo", "list"}, 1, "Cannot load the device information file"},
    {{"--devices", "@/a-folder", "list"}, 1, "Cannot load the device information file"},
    {{"--devices", "@/read-only/site.devinfo", "delete", "540100123"},
     1,
     "Cannot save the device information file"},
    {{"--devices", "@/a-file/site.devinfo", "delete-all"}, 1, "device information file"},
    // detect
    {{"detect", "--passes", "-1"}, 2, "--passes needs a number from 1 to 9999"},
    {{"detect", "--passes", "0"}, 2, "--passes needs a number from 1 to 9999"},
    {{"detect", "--passes", "10000"}, 2, "--passes needs a number from 1 to 9999"},
    {{"detect", "--passes=99999999999999999999"}, 2, "--passes needs a number from 1 to 9999"},
    {{"detect", "--passes", "ten"}, 2, "--passes needs a number from 1 to 9999"},
    // show, set, add, delete, apply-others
    {{"--devices", "@/site.devinfo", "show", "-1"}, 2, "orvane: -1 is not a device ID"},
    {{"--devices", "@/site.devinfo", "show", "4294967296"},
     2,
     "orvane: 4294967296 is not a device ID"},
    {{"--devices", "@/site.devinfo", "show", "99999999999999999999"}, 2, "is not a device ID"},
    {{"--devices", "@/site.devinfo", "show", "ten"}, 2, "orvane: ten is not a device ID"},
    // show and delete say the same of an ID that is none
    {{"--devices", "@/site.devinfo", "show", "abc"}, 2, "orvane: abc is not a device ID"},
    {{"--devices", "@/site.devinfo", "delete", "abc"}, 2, "orvane: abc is not a device ID"},
    {{"--devices", "@/site.devinfo", "show", "1", "2"}, 2, "show needs one device ID"},
    {{"--devices", "@/site.devinfo", "show", "999"}, 1, "Cannot get the device info"},
    {{"--devices", "@/site.devinfo", "show", "999", "--refresh"}, 1, "Cannot get the device info"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--port", "-1"}, 2, "--port"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--port", "65536"}, 2, "--port"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--port", "ten"}, 2, "--port"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--server-port", "99999999999"},
     2,
     "--server-port"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--ip", "300.1.2.3"}, 2, "--ip"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--mask", "-1"}, 2, "--mask"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--dhcp", "maybe"}, 2, "--dhcp"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--dhcp", "of"},
     2,
     "orvane: bad value 'of' for --dhcp (on or off)"},
    {{"--devices", "@/site.devinfo", "set", "540100123", "--port", "x"},
     2,
     "orvane: bad value 'x' for --port (a port number from 0 to 65535)"},
    {{"--devices", "@/site.devinfo", "set", "999", "--port", "1470"},
     1,
     "Cannot get the device info"},
    {{"--devices", "@/site.devinfo", "add", "300.1.2.3"}, 2, "add needs the device's IPv4 address"},
    {{"--devices", "@/site.devinfo", "add", "198.18.0.10", "--port", "-1"}, 2, "--port"},
    {{"--devices", "@/site.devinfo", "add", "198.18.0.10", "--port", "65536"}, 2, "--port"},
    {{"--devices", "@/site.devinfo", "delete", "ten"}, 2, "ten"},
    {{"--devices", "@/site.devinfo", "delete", "999"}, 1, "999"},
    {{"--devices", "@/site.devinfo", "apply-others", "999", "--to", "540100123", "--dhcp"},
     1,
     "Cannot get the device info"},
    {{"--devices", "@/site.devinfo", "apply-others", "540100123", "--to", "999", "--dhcp"},
     1,
     "Device 999 is not listed."},
    {{"--devices", "@/site.devinfo", "apply-others", "540100123", "--to", "1,ten", "--dhcp"},
     2,
     "ten"},
    // image
    {{"--devices", "@/site.devinfo", "image", "scan", "-1"}, 2, "-1 is not a device ID"},
    {{"--devices", "@/site.devinfo", "image", "scan", "999"}, 1, "999"},
    {{"--devices", "@/site.devinfo", "image", "dump", "999", "--folder", "@/a-folder"}, 1, "999"},
    {{"--devices", "@/site.devinfo", "image", "trace", "540100123", "--seconds", "-5"},
     2,
     "bad value -5 for --seconds"},
    {{"--devices", "@/site.devinfo", "image", "trace", "540100123", "--seconds", "0"},
     2,
     "bad value 0 for --seconds"},
    {{"--devices", "@/site.devinfo", "image", "trace", "540100123", "--seconds",
      "99999999999999999999"},
     2,
     "bad value 99999999999999999999 for --seconds"},
    {{"--devices", "@/site.devinfo", "image", "trace", "540100123", "--seconds", "1s"},
     2,
     "bad value 1s for --seconds"},
    {{"--devices", "@/site.devinfo", "image", "identify", "540100123", "@/missing.dat"},
     1,
     "missing.dat"},
    {{"--devices", "@/site.devinfo", "image", "identify", "540100123", "@/a-folder"},
     1,
     "a-folder"},
    // log
    {{"--devices", "@/site.devinfo", "log", "read", "ten"}, 2, "ten is not a device ID"},
    {{"--devices", "@/site.devinfo", "log", "reed", "540100123"},
     2,
     "orvane: unknown sub-command 'reed' for log; did you mean 'read'?"},
    {{"--devices", "@/site.devinfo", "log", "read", "999"}, 1, "Cannot get the device info!"},
    {{"--devices", "@/site.devinfo", "log", "read", "540100123", "--from", "2024-13-01"},
     2,
     "2024-13-01"},
    {{"--devices", "@/site.devinfo", "log", "read", "540100123", "--to", "2023-02-29"},
     2,
     "2023-02-29"},
    {{"--devices", "@/site.devinfo", "log", "read", "540100123", "--from", "-2024-01-01"},
     2,
     "-2024-01-01"},
    {{"--devices", "@/site.devinfo", "log", "read", "540100123", "--category", "doors"},
     2,
     "doors"},
    {{"log", "show", "@/missing.log"}, 1, "Cannot load the log file"},
    {{"log", "show", "@/noise.log"}, 1, "Cannot load the log file"},
    {{"log", "show", "@/empty.devinfo"}, 1, "Cannot load the log file"},
    {{"log", "show", "@/a-folder"}, 1, "Cannot load the log file"},
    // ping, capture, test
    {{"--devices", "@/site.devinfo", "ping", "999"}, 2, "no device has the ID 999"},
    {{"--devices", "@/site.devinfo", "ping", "ten"}, 2, "not a device ID: ten"},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--times", "-1"},
     2,
     "ping: --times: Please enter"},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--times", "4294967296"},
     2,
     "ping: --times: Please enter"},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--times", "99999999999999999999"},
     2,
     "--times"},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--size", "99999"},
     2,
     "ping: --size: Please enter"},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--timeout", "ten"},
     2,
     "ping: --timeout: Please enter"},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--interval", "-5"},
     2,
     "ping: --interval: Please enter"},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--timeout", "0"},
     2,
     "orvane: ping: --timeout: Please enter an integer between 1 and 4294967295."},
    {{"--devices", "@/site.devinfo", "ping", "540100123", "--json", "--timeout", "0"},
     2,
     "ping: --timeout"},
    {{"--devices", "@/site.devinfo", "capture", "540100123"},
     2,
     "orvane: capture needs --file FILE"},
    {{"--devices", "@/site.devinfo", "capture", "540100123", "--minutes", "1"},
     2,
     "capture needs --file FILE"},
    {{"--devices", "@/site.devinfo", "test", "540100123"}, 2, "orvane: test needs --log FILE"},
    {{"--devices", "@/site.devinfo", "test", "540100123", "--items", "ping"},
     2,
     "test needs --log FILE"},
    {{"--devices", "@/site.devinfo", "capture", "999", "--file", "@/x.pcap"},
     2,
     "no device has the ID 999"},
    {{"--devices", "@/site.devinfo", "capture", "540100123", "--file", "@/missing/x.pcap"},
     1,
     "Cannot open the capture file!"},
    {{"--devices", "@/site.devinfo", "capture", "540100123", "--file", "@/a-file/x.pcap"},
     1,
     "Cannot open the capture file!"},
    {{"--devices", "@/site.devinfo", "capture", "540100123", "--file", "@/x.pcap", "--minutes",
      "-1"},
     2,
     "--minutes"},
    {{"--devices", "@/site.devinfo", "capture", "540100123", "--file", "@/x.pcap", "--minutes",
      "99999999999999999999"},
     2,
     "--minutes"},
    {{"--devices", "@/site.devinfo", "test", "999", "--log", "@/x.test"},
     2,
     "no device has the ID 999"},
    {{"--devices", "@/site.devinfo", "test", "540100123", "--log", "@/read-only/x.test"},
     1,
     "Cannot open the log file!"},
    {{"--devices", "@/site.devinfo", "test", "540100123", "--log", "@/x.test", "--level", "huge"},
     2,
     "--level"},
    {{"--devices", "@/site.devinfo", "test", "540100123", "--log", "@/x.test", "--items",
      "ping,dns"},
     2,
     "--items"},
};

TEST_F(CliBadValuesTest, EveryCommandRefusesBadValuesWithOneLineAndNoFile) {
    for (const BadCase& c : kCases) {
        std::string shown;
        for (const auto& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        const auto before = Snapshot(work.Path());
        const Outcome r = Run(c.args);
        if (r.status == kNoNamespace)
            GTEST_SKIP() << "cannot make a network namespace here";
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
        for (const char* crash : {"terminate called", "what():", "Sanitizer", "runtime error"})
            EXPECT_EQ(r.err.find(crash), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(work.Path()), before) << "a file was written or changed";
    }
}

// Without the right to open them, ping and capture say which right is missing (ping also the
// group setting that would do instead), print no transcript and write no file.
TEST_F(CliBadValuesTest, WithoutTheRightPingAndCaptureSayWhy) {
    withoutNetRaw = true;
    const struct {
        std::vector<std::string> args;
        const char* err; // what stderr ends with
    } rows[] = {
        {{"--devices", "@/site.devinfo", "ping", "540100123", "--times", "1"},
         "Cannot get the ping handle!\nneeds cap_net_raw or a group in "
         "net.ipv4.ping_group_range: run as root or see orvane-setcap(8)\n"},
        {{"--devices", "@/site.devinfo", "capture", "540100123", "--file", "@/x.pcap"},
         "orvane: capture needs cap_net_raw: run as root or see orvane-setcap(8)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[2]);
        const auto before = Snapshot(work.Path());
        const Outcome r = Run(row.args);
        if (r.status == kNoNamespace)
            GTEST_SKIP() << "cannot make a network namespace here";
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string end = row.err;
        EXPECT_TRUE(r.err.size() >= end.size() &&
                    r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Snapshot(work.Path()), before) << "a file was written or changed";
    }
}

// Here no route leads anywhere: each request fails at once, says why, and the ping fails.
TEST_F(CliBadValuesTest, APingThatCannotBeSentSaysWhyAndFails) {
    const Outcome r = Run({"--devices", "@/site.devinfo", "ping", "540100123", "--times", "2",
                           "--timeout", "1", "--interval", "0"});
    if (r.status == kNoNamespace)
        GTEST_SKIP() << "cannot make a network namespace here";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("Unknown Error: -503 (network unreachable)\n"
                         "Unknown Error: -503 (network unreachable)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Packets: Sent = 2, Received = 0, Lost = 2 (100% loss)"),
              std::string::npos)
        << r.out;
}

} // namespace
} // namespace orvane

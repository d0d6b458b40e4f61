// The device list the `orvane` program keeps between commands, and what becomes of it (and of
// the link-local routes) when a command is interrupted: run as processes on the PC side of a
// bed, with a state folder and a device file of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "bed_test.h"
#include "registry/device_file.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The ids repeat the deviceId values in kSite, and some expected messages below spell out
// 536936963 as text, so a changed id has to be changed in all of these places.
constexpr std::uint32_t kFirst = 536936963;
constexpr std::uint32_t kSecond = 536936964;
// Interrupted() applies this bound twice, to the wait for the route and to the wait for the end,
// so one call may take up to two minutes.
constexpr auto kBound = 60s;

// The "generate": 12 of the first terminal is what the log test expects back as "12 records".
const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 536936963, "deviceType": 1, "ip": "198.18.5.3", "mask": "255.255.0.0",
     "events": {"generate": 12, "seed": 3}},
    {"deviceId": 536936964, "deviceType": 4, "ip": "198.18.5.4", "mask": "255.255.0.0"}]})";

class CliListNet : public test::CliBedTest {
protected:
    CliListNet() : CliBedTest(kSite) {}

    // The program with XDG_STATE_HOME in the test's folder, then `args`.
    std::vector<std::string> WithState(const std::vector<std::string>& args) const {
        // env sets the variable for this one command and runs what follows the assignment, so the
        // program's path has to come directly after it.
        std::vector<std::string> argv = {"/usr/bin/env", "XDG_STATE_HOME=" + state.string()};
        const auto rest = CommandLine(args);
        argv.insert(argv.end(), rest.begin(), rest.end());
        return argv;
    }
    test::ProgramRun RunWithState(const std::vector<std::string>& args) const {
        return test::RunInNamespace(bed_->PcNamespace(), WithState(args));
    }

    // The PC side's link-local routes as `ip route` prints them.
    std::string Routes() const {
        // Only the standard output is returned: an empty string stands for no route in that range.
        return test::RunInNamespace(bed_->PcNamespace(), {"ip", "route", "show", "169.254.0.0/16"})
            .out;
    }

    // Starts `argv` on the PC side, waits until it added its link-local route (it is past
    // listing the adapters and into its work), sends `signal` and waits for the end.
    test::ProgramRun Interrupted(const std::vector<std::string>& argv, int signal) {
        test::RunningProgram running(bed_->PcNamespace(), argv);
        EXPECT_TRUE(running.Started());
        // Needs an empty route table at the start, or a leftover route would end the wait at once.
        // The wait also ends when the program exits early, so that a failed start does not use up
        // the whole bound; the check after it tells the two cases apart.
        EXPECT_TRUE(
            test::WaitUntil([&] { return !Routes().empty() || !running.Running(); }, kBound));
        EXPECT_TRUE(running.Running()) << running.ErrSoFar();
        kill(running.Pid(), signal);
        return running.Finish(kBound);
    }

    // The initializer may use `folder` because base class members are constructed first.
    fs::path state = folder / "state";
};

TEST_F(CliListNet, SearchWithoutDevicesIsRememberedForTheNextCommands) {
    const fs::path file = state / "orvane" / "devices.devinfo";
    auto r = RunWithState({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "The device list is empty: run 'orvane search' first.\n");

    r = RunWithState({"search"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode. The list is for its owner alone: 0600 for the
    // file, 0700 for its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    r = RunWithState({"show", std::to_string(kFirst)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("198.18.5.3"), std::string::npos) << r.out;
    r = RunWithState({"ping", std::to_string(kFirst), "--times", "1", "--interval", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Reply from 198.18.5.3"), std::string::npos) << r.out;

    // Reading a log changes nothing the file keeps: it is not written again.
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // A save through a new file renamed over the old one would give another inode even with equal
    // content, so the inode is compared as well as the bytes.
    const ino_t inode = st.st_ino;
    const auto bytes = test::ReadBytes(file);
    r = RunWithState({"log", "read", std::to_string(kFirst)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Device 536936963(12 records)"), std::string::npos) << r.err;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(test::ReadBytes(file), bytes);
}

TEST_F(CliListNet, AnInterruptedSearchLeavesTheFileAndNoRoute) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const auto good = test::ReadBytes(devices);
    // Interrupted() takes the first route it sees as the new program's, so the finished search
    // must have removed its own.
    ASSERT_EQ(Routes(), "");
    // The status is 128 plus the signal number: SIGINT is 2, giving 130, and SIGTERM is 15, giving
    // 143.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        const auto r = Interrupted(CommandLine({"--devices", devices, "search"}), signal);
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_NE(r.err.find("orvane: interrupted; the device list was not changed\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(test::ReadBytes(devices), good);
        EXPECT_EQ(Routes(), "");
    }
}

TEST_F(CliListNet, AListThatCannotBeKeptIsRefusedBeforeTheSearch) {
    // Nothing creates "nodir", so the file cannot be opened there; the last check shows that the
    // program does not create the folder either.
    const std::string file = (folder / "nodir" / "x.devinfo").string();
    const auto r = Run({"--devices", file, "search"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot save the device information file " + file +
                         ": -202 (the file cannot be opened or created)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(folder / "nodir"));
}

TEST_F(CliListNet, AddingAListedDeviceAgainUpdatesItsRow) {
    ASSERT_EQ(Orvane({"add", "198.18.5.3"}).status, 0);
    ASSERT_EQ(Orvane({"add", "198.18.5.4"}).status, 0);
    // The second pass shows that an update leaves a single row, which can itself be updated again.
    for (int i = 0; i < 2; ++i) {
        const auto r = Orvane({"add", "198.18.5.3"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Device 536936963 was already listed; its row was updated.\n");
    }
    const auto r = Orvane({"--json", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out)["devices"];
    ASSERT_EQ(doc.size(), 2u);
    // The updated device keeps the first place; removing its row and appending a new one would put
    // kSecond here.
    EXPECT_EQ(doc[0]["deviceId"], kFirst);
    EXPECT_EQ(doc[1]["deviceId"], kSecond);
}

TEST_F(CliListNet, TheWindowRemovesItsRouteOnSigtermAndSighup) {
    const char* app = std::getenv("ORVANE_APP");
    if (app == nullptr)
        GTEST_SKIP() << "ORVANE_APP names the desktop program (set by ctest when Qt is built)";
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The offscreen platform lets Qt run without a display, and the configuration folder lies
        // in the test's own. env replaces itself with the program, so the process id stays the
        // same for the signal.
        const auto r = Interrupted({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                                    "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                    "ORVANE_LINK_CONFIG=" + test::TestLinkConfig(), app},
                                   signal);
        EXPECT_NE(r.status, -1) << "the window did not end: " << r.err;
        // Also the starting condition for the next signal's run.
        EXPECT_EQ(Routes(), "");
    }
}

} // namespace
} // namespace orvane

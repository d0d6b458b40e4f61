#pragma once
// The fixtures of the end-to-end tests.
//
// BedTest: a bed of the test's own, up with the site given to the constructor (in SetUp) or
// to Start(), the test thread in its PC namespace; the thread is back home before the bed goes
// down, in TearDown or when the fixture is destroyed, also after a failed assertion.
//
// CliBedTest: the same bed with the `orvane` program run on its PC side against a device file
// of the test's own; the test thread stays home.
//
//   class MyNet : public test::BedTest {
//   protected:
//       MyNet() : BedTest(kSite) {}
//   };
//   TEST_F(MyNet, Something) { ... bed_->State(id) ... }

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "net_bed.h"
#include "support/temp_folder.h"

namespace orvane::test {

inline constexpr auto kProgramBound = std::chrono::seconds(120); // a command that hangs

class BedTest : public ::testing::Test {
protected:
    enum class Pc { Enter, StayHome };

    // With an empty site the test brings its bed up with Start().
    explicit BedTest(std::string site = {}, Pc pc = Pc::Enter) : site_(std::move(site)), pc_(pc) {}

    void SetUp() override {
        ORVANE_REQUIRE_ROOT();
        UseTestLinkSettings();
        if (!site_.empty())
            Start(site_);
    }

    void TearDown() override { BringDown(); }
    ~BedTest() override { BringDown(); }

    // Brings the bed up and, unless the fixture stays home, enters its PC namespace.
    void Start(const std::string& site) {
        bed_ = std::make_unique<TestBed>(site);
        ASSERT_TRUE(bed_->Up()) << bed_->Error();
        if (pc_ == Pc::Enter)
            EnterPc();
    }

    // Puts the test thread into the PC namespace until the bed goes down.
    void EnterPc() {
        ASSERT_TRUE(bed_) << "no bed";
        netns_ = std::make_unique<NetnsGuard>(bed_->PcNamespace());
        ASSERT_TRUE(netns_->Entered()) << bed_->PcNamespace();
    }

    // Back home first, then the bed goes down.
    void BringDown() {
        netns_.reset();
        bed_.reset();
    }

    // What the simulator stores for a terminal; empty when it stores nothing of that name.
    Bytes StoredHex(std::uint32_t deviceId, const std::string& key) const {
        const auto state = bed_->State(deviceId);
        if (!state || !state->contains(key) || !(*state)[key].is_string())
            return {};
        return FromHex((*state)[key].get<std::string>());
    }
    Bytes StoredRecord(std::uint32_t deviceId) const {
        return StoredHex(deviceId, "networkRecord");
    }
    Bytes StoredBlock(std::uint32_t deviceId, std::uint16_t block) const {
        const auto state = bed_->State(deviceId);
        if (!state || !state->contains("blocks") ||
            !(*state)["blocks"].contains(std::to_string(block)))
            return {};
        return FromHex((*state)["blocks"][std::to_string(block)].get<std::string>());
    }

    // A capture of the PC's port on the bridge.
    std::unique_ptr<Capture> CapturePc(const std::string& filter) {
        auto c = std::make_unique<Capture>(bed_->Namespace("br"), "pc", filter);
        EXPECT_TRUE(c->Started()) << "tshark did not start";
        return c;
    }

    std::unique_ptr<TestBed> bed_;
    std::unique_ptr<NetnsGuard> netns_; // destroyed before bed_

private:
    std::string site_;
    Pc pc_;
};

class CliBedTest : public BedTest {
protected:
    explicit CliBedTest(std::string site = {}) : BedTest(std::move(site), Pc::StayHome) {}

    void SetUp() override {
        ORVANE_REQUIRE_ROOT();
        const char* cli = std::getenv("ORVANE_CLI");
        ASSERT_NE(cli, nullptr) << "ORVANE_CLI names the orvane program (set by ctest)";
        program = cli;
        devices = (folder / "site.devinfo").string();
        // A command run without --devices keeps its list in the test's own folder, so no
        // test sees another's list.
        ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        BedTest::SetUp();
    }

    // The program's command line with the test's link settings, then `args`.
    std::vector<std::string> CommandLine(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {program, "--link-config", TestLinkConfig()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // The program's command line for the ordinary user "nobody" (no capability, no group). The
    // checkout and the build may sit in a folder only root may enter, so the program and the
    // test's link settings are copied once into a folder of the test's own that anyone may
    // read.
    std::vector<std::string> CommandLineAsNobody(const std::vector<std::string>& args) {
        namespace fs = std::filesystem;
        if (!readable_) {
            readable_ = std::make_unique<TempFolder>();
            using fs::perms;
            const perms readOnly = perms::owner_read | perms::group_read | perms::others_read;
            const perms runnable =
                readOnly | perms::owner_exec | perms::group_exec | perms::others_exec;
            fs::permissions(readable_->Path(), runnable | perms::owner_write);
            fs::copy_file(program, *readable_ / "orvane");
            fs::permissions(*readable_ / "orvane", runnable);
            fs::copy_file(TestLinkConfig(), *readable_ / "link.conf");
            fs::permissions(*readable_ / "link.conf", readOnly);
            // The user's own state folder, where a command without --devices keeps its list.
            fs::create_directory(*readable_ / "state");
            EXPECT_EQ(::chown((*readable_ / "state").c_str(), 65534, 65534), 0);
        }
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "XDG_STATE_HOME=" + (*readable_ / "state").string(),
                                         "/usr/bin/setpriv",
                                         "--reuid=65534",
                                         "--regid=65534",
                                         "--clear-groups",
                                         (*readable_ / "orvane").string(),
                                         "--link-config",
                                         (*readable_ / "link.conf").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Runs the program on the PC side of the bed.
    ProgramRun Run(const std::vector<std::string>& args) const {
        return RunInNamespace(bed_->PcNamespace(), CommandLine(args));
    }

    // The same with the test's device file.
    ProgramRun Orvane(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--devices", devices});
        return Run(args);
    }

    // Starts the program on the PC side and returns while it runs (Finish() waits for it).
    std::unique_ptr<RunningProgram> StartRun(const std::vector<std::string>& args) const {
        auto p = std::make_unique<RunningProgram>(bed_->PcNamespace(), CommandLine(args));
        EXPECT_TRUE(p->Started());
        return p;
    }

    TempFolder folder;
    std::string program;
    std::string devices; // the test's device file, in `folder`

private:
    std::unique_ptr<TempFolder> readable_; // what CommandLineAsNobody runs
};

} // namespace orvane::test

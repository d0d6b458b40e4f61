// Saves that are killed or run out of room. The program is killed with SIGKILL at many random
// moments of a run that saves a large file; after each kill the file is byte for byte either the
// complete old one or the complete new one. On a full file system (a small tmpfs mounted in a
// mount namespace of the run's own) the save fails with its message and the old file stays.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "bed_test.h"
#include "registry/device_file.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr std::uint32_t kTerminal = 910001;
constexpr int kKills = 40;
constexpr auto kBound = 120s;

// 60,000 event records: a log file of about a megabyte.
const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 910001, "deviceType": 1, "ip": "198.18.10.1",
     "events": {"generate": 60000, "seed": 4}, "batchSize": 4000},
    {"deviceId": 910002, "deviceType": 1, "ip": "198.18.10.2",
     "events": {"generate": 500, "seed": 5}}]})";

Bytes FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// How many leftover temporary files of a replaced file lie in its folder.
std::size_t Leftovers(const fs::path& target) {
    std::size_t n = 0;
    const std::string prefix = "." + target.filename().string() + ".tmp";
    for (const auto& e : fs::directory_iterator(target.parent_path()))
        n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

class CrashSaveNet : public test::CliBedTest {
protected:
    CrashSaveNet() : CliBedTest(kSite) {}

    // One run of the program, killed `delay` after it started, or (with `atSave`) `delay`
    // after the temporary file of `file` appeared; returns whether the kill came while that
    // temporary file was there.
    bool RunKilled(const std::vector<std::string>& args, const fs::path& file,
                   std::chrono::microseconds delay, bool atSave) {
        const std::size_t leftovers = Leftovers(file);
        auto p = StartRun(args);
        if (atSave) {
            while (p->Running() && Leftovers(file) == leftovers)
                std::this_thread::sleep_for(100us);
        }
        std::this_thread::sleep_for(delay);
        const bool during = Leftovers(file) > leftovers;
        if (p->Running())
            kill(p->Pid(), SIGKILL);
        p->Finish(kBound);
        return during;
    }

    // Kills runs of `args` and checks `file` after each (`before` is put back first): half of
    // them at random moments of a whole run, half at random moments of its save.
    void KillAndCheck(const std::vector<std::string>& args, const fs::path& file,
                      const Bytes& before) {
        WriteBytes(file, before);
        const auto start = SteadyClock::now();
        ASSERT_EQ(StartRun(args)->Finish(kBound).status, 0);
        const auto whole =
            std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start);
        const Bytes after = FileBytes(file);
        ASSERT_NE(after, before);
        std::mt19937 random(20261214);
        std::uniform_real_distribution<double> anytime(0.0, 1.1);
        std::uniform_int_distribution<int> inSave(0, 20000);
        int old = 0;
        int complete = 0;
        int duringSave = 0;
        for (int i = 0; i < kKills; ++i) {
            WriteBytes(file, before);
            const bool atSave = i % 2 == 1;
            const auto delay = atSave ? std::chrono::microseconds(inSave(random))
                                      : std::chrono::duration_cast<std::chrono::microseconds>(
                                            whole * anytime(random));
            duringSave += RunKilled(args, file, delay, atSave);
            const Bytes now = FileBytes(file);
            ASSERT_TRUE(now == before || now == after)
                << "kill " << i << (atSave ? " in the save" : "") << " after " << delay.count()
                << " us left " << now.size() << " bytes, neither the old " << before.size()
                << " nor the new " << after.size();
            (now == before ? old : complete)++;
        }
        // Leftover temporary files are not cleaned by later runs; they are only counted here.
        std::printf("%d kills (%d while the temporary file was there): %d left the old file, "
                    "%d the new one; %zu temporary files left\n",
                    kKills, duringSave, old, complete, Leftovers(file));
    }

    // Runs `script` with sh in a mount namespace of its own, in the PC namespace.
    test::ProgramRun InPrivateMounts(const std::string& script) const {
        return test::RunInNamespace(bed_->PcNamespace(), {"unshare", "-m", "sh", "-c", script});
    }
};

// A full list of 512 main devices with eight slaves each.
Bytes LargeDeviceFile(const fs::path& file) {
    std::vector<DeviceSlot> slots;
    for (std::uint32_t i = 0; i < MAX_DEVICE_SLOTS; ++i) {
        std::vector<test::SlaveSpec> slaves;
        for (std::uint32_t k = 0; k < MAX_SLAVES_PER_SLOT; ++k)
            slaves.push_back({1000000 + i * 10 + k, 0});
        slots.push_back(test::MakeSlot({100000 + i, slaves}));
    }
    CDeviceList list;
    list.ReplaceAll(slots);
    EXPECT_EQ(SaveDeviceFile(list, file.string()), 0);
    return FileBytes(file);
}

TEST_F(CrashSaveNet, KilledDeviceFileSaveLeavesTheOldOrTheNewFile) {
    const Bytes before = LargeDeviceFile(devices);
    ASSERT_FALSE(before.empty());
    // Deleting the first device: a cheap command, then the whole file saved again.
    KillAndCheck({"--devices", devices, "delete", "100000"}, devices, before);
}

TEST_F(CrashSaveNet, KilledLogSaveLeavesTheOldOrTheNewFile) {
    const fs::path log = folder / "site.log";
    ASSERT_EQ(Orvane({"search"}).status, 0);
    // The old file: a smaller log of the other terminal.
    ASSERT_EQ(Orvane({"log", "read", "910002", "--out", log.string()}).status, 0);
    const Bytes before = FileBytes(log);
    KillAndCheck(
        {"--devices", devices, "log", "read", std::to_string(kTerminal), "--out", log.string()},
        log, before);
}

TEST_F(CrashSaveNet, FullDiskGivesTheSaveErrorAndKeepsTheOldFile) {
    const fs::path full = folder / "full";
    fs::create_directories(full);
    const fs::path list = folder / "list.devinfo";
    const Bytes before = LargeDeviceFile(list);
    ASSERT_EQ(Orvane({"search"}).status, 0); // the terminal for the log read
    const fs::path oldLog = folder / "old.log";
    ASSERT_EQ(Orvane({"log", "read", "910002", "--out", oldLog.string()}).status, 0);
    const Bytes logBefore = FileBytes(oldLog);

    // Room for the old file and less than half of it again: the new one cannot be written
    // beside it.
    const auto room = [](const Bytes& b) { return std::to_string(b.size() * 3 / 2 + 4096); };
    const std::string cli = test::ShellQuote(program);
    const std::string config = test::ShellQuote(test::TestLinkConfig());
    const std::string where = test::ShellQuote(full.string());
    const struct {
        const char* what;
        std::string size;
        fs::path old;
        std::string command; // run with F the file on the tmpfs
        std::string message;
    } rows[] = {
        {"device file", room(before), list,
         cli + " --link-config " + config + " --devices \"$F\" delete 100000",
         "Cannot save the device information file " + (full / "file").string() + ": -20"},
        {"log file", room(logBefore), oldLog,
         cli + " --link-config " + config + " --devices " + test::ShellQuote(devices) +
             " log read " + std::to_string(kTerminal) + " --out \"$F\"",
         "-20"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string script =
            "set -e; mount -t tmpfs -o size=" + row.size + " orvane-full " + where +
            "; F=" + where + "/file; cp " + test::ShellQuote(row.old.string()) +
            " \"$F\"; set +e; " + row.command + "; echo \"status $?\"; cmp " +
            test::ShellQuote(row.old.string()) + " \"$F\" && echo intact; ls -a " + where;
        const auto r = InPrivateMounts(script);
        EXPECT_NE(r.out.find("status 1\n"), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("intact\n"), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        // Nothing but the old file is left on the full file system.
        EXPECT_EQ(r.out.find(".tmp"), std::string::npos) << r.out;
    }
    // The mount never reached the namespace the test runs in.
    EXPECT_TRUE(fs::is_empty(full));
}

} // namespace
} // namespace orvane

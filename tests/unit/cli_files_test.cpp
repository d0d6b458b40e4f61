// The `orvane` program run as a process on files that are not what they should be: each is
// refused with one line on stderr naming the file and the cause, exit status 1, nothing on
// stdout, and no file written or changed. Also where the list lives without --devices.
// Nothing here reaches the network: the commands either fail on their file first or need none.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "registry/device_file.h"
#include "support/bytes.h"
#include "support/device_fixtures.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    const Bytes bytes = test::ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Runs `orvane` with `args` in `folder` (its working directory) with XDG_STATE_HOME set to
// `state`; its two streams are kept apart in files of the folder.
ProgramRun RunOrvane(const fs::path& folder, const fs::path& state,
                     const std::vector<std::string>& args) {
    const char* program = std::getenv("ORVANE_CLI");
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    if (program == nullptr || source == nullptr)
        return {};
    std::vector<std::string> argv = {program, "--link-config",
                                     std::string(source) + "/config/link.conf"};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = folder / ".out", err = folder / ".err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(127);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        std::vector<char*> raw;
        for (auto& arg : argv)
            raw.push_back(arg.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return run;
    run.status = WEXITSTATUS(status);
    run.out = ReadText(out);
    run.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

// Every file of the folder (dot files aside) with its bytes.
std::map<std::string, Bytes> Contents(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files[fs::relative(entry.path(), folder).string()] = test::ReadBytes(entry.path());
    }
    return files;
}

class CliFiles : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("ORVANE_CLI") == nullptr)
            GTEST_SKIP() << "ORVANE_CLI names the orvane program (set by ctest)";
        // A list of four terminals, as a search saves it.
        CDeviceList list;
        for (std::uint32_t id : {536936963u, 536936964u, 536936965u, 536936966u})
            list.AddDevice(test::Device(id));
        ASSERT_EQ(SaveDeviceFile(list, folder / "site.devinfo"), 0);
        site = test::ReadBytes(folder / "site.devinfo");
    }

    ProgramRun Run(const std::vector<std::string>& args) {
        return RunOrvane(folder.Path(), folder / "state", args);
    }

    test::TempFolder folder;
    Bytes site;
};

// An event-log file laid out by hand: a 224-byte entry (ID at 4, type 1 at 8, count 2 at 148),
// the byte sum of the records at 224, then two 16-byte records.
Bytes EventLog() {
    Bytes b(228 + 32, 0);
    test::Put32(b, 4, 536936963);
    test::Put32(b, 8, 1);
    test::Put32(b, 148, 2);
    std::uint32_t sum = 0;
    for (std::size_t i = 228; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(i * 7);
        sum += b[i];
    }
    test::Put32(b, 224, sum);
    return b;
}

TEST_F(CliFiles, BadFilesAreRefusedWithTheFileAndTheCause) {
    Bytes garbage(300, 0x5a); // its count of 0x5a5a5a5a devices is more than the list takes
    Bytes cut = site;
    cut.resize(site.size() - 100);
    Bytes badSum = site;
    badSum[64] ^= 1;
    Bytes logBadSum = EventLog();
    logBadSum[224] ^= 1;
    Bytes logCut = EventLog();
    logCut.resize(logCut.size() - 1);
    test::WriteBytes(folder / "garbage.devinfo", garbage);
    test::WriteBytes(folder / "cut.devinfo", cut);
    test::WriteBytes(folder / "badsum.devinfo", badSum);
    test::WriteBytes(folder / "plain.txt", {'x'});
    test::WriteBytes(folder / "badsum.log", logBadSum);
    test::WriteBytes(folder / "cut.log", logCut);

    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--devices", "garbage.devinfo", "list"},
         "Cannot load the device information file garbage.devinfo: -207 (the file holds more "
         "devices than the list takes)"},
        {{"--devices", "cut.devinfo", "list"},
         "Cannot load the device information file cut.devinfo: -204 (the file is shorter than it "
         "announces)"},
        {{"--devices", "badsum.devinfo", "delete-all"},
         "Cannot load the device information file badsum.devinfo: -205 (the file's checksum does "
         "not match)"},
        {{"--devices", "plain.txt/x.devinfo", "list"},
         "Cannot load the device information file plain.txt/x.devinfo: -202 (the file cannot be "
         "opened or created)"},
        // A command that changes the list refuses before its work when the file cannot be kept.
        {{"--devices", "nodir/x.devinfo", "delete-all"},
         "Cannot save the device information file nodir/x.devinfo: -202 (the file cannot be "
         "opened or created)"},
        {{"log", "show", "missing.log"},
         "Cannot load the log file missing.log: -202 (the file cannot be opened or created)"},
        {{"log", "show", "cut.log"},
         "Cannot load the log file cut.log: -204 (the file is shorter than it announces)"},
        {{"log", "show", "badsum.log"},
         "Cannot load the log file badsum.log: -205 (the file's checksum does not match)"},
        // A device list's first bytes pass as a log of "Device 4" with no records.
        {{"log", "show", "site.devinfo"}, "site.devinfo is not an event-log file"},
    };
    const auto before = Contents(folder.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramRun r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Contents(folder.Path()), before);
    }
}

TEST_F(CliFiles, GoodEventLogIsShown) {
    // The check that refuses a device list passes a log that is exactly as long as it says.
    test::WriteBytes(folder / "good.log", EventLog());
    const ProgramRun r = Run({"log", "show", "good.log", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Device 536936963(2 records)\n");
}

TEST_F(CliFiles, WithoutDevicesTheListIsTheStateFolders) {
    const fs::path state = folder / "state";
    ProgramRun r = Run({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "The device list is empty: run 'orvane search' first.\n");
    EXPECT_FALSE(fs::exists(state)) << "nothing was saved, so nothing is made";

    // The list a search saved there is the one every command works on.
    fs::create_directories(state / "orvane");
    test::WriteBytes(state / "orvane" / "devices.devinfo", site);
    r = Run({"show", "536936964"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("536936964"), std::string::npos) << r.out;
    r = Run({"delete", "536936964"});
    EXPECT_EQ(r.status, 0) << r.err;
    CDeviceList saved;
    ASSERT_EQ(LoadDeviceFile(saved, state / "orvane" / "devices.devinfo"), 0);
    EXPECT_EQ(saved.DeviceCount(), 3);
    EXPECT_EQ(saved.FindDevice(536936964), nullptr);

    // --devices names another list; the default one stays as it is.
    const Bytes kept = test::ReadBytes(state / "orvane" / "devices.devinfo");
    r = Run({"--devices", "site.devinfo", "delete", "536936963"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadBytes(state / "orvane" / "devices.devinfo"), kept);
    EXPECT_NE(test::ReadBytes(folder / "site.devinfo"), site);
}

} // namespace
} // namespace orvane

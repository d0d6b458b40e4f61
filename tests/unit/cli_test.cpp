// The command line: options, exit status, the device file around a command, the table and
// the JSON document.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "registry/device_file.h"
#include "support/captured_stream.h"
#include "support/device_fixtures.h"
#include "support/temp_folder.h"

namespace orvane::cli {
namespace {

using test::FileClose;
using test::ReadAll;

// What one run leaves behind: its exit status and everything it wrote to each stream.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Fixture for whole command lines. Each test has a folder of its own, and `site` names the device
// file in it, which does not exist until `WriteSite` or a command creates it.
class CliTest : public testing::Test {
protected:
    // `replacement`, when given, runs in place of the named command's own function.
    Result Run(std::vector<std::string> args, const CommandRunner& replacement = nullptr) {
        if (const char* source = std::getenv("ORVANE_SOURCE_DIR"))
            args.insert(args.begin(), {"--link-config", std::string(source) + "/config/link.conf"});
        std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
        // The list starts empty on each run, so devices pass from one run to the next through the
        // device file alone.
        CDeviceList list;
        const int status = RunCli(args, list, out.get(), err.get(), replacement);
        return {status, ReadAll(out.get()), ReadAll(err.get())};
    }

    // A saved list: a terminal that was read, with one slave, and one never read.
    void WriteSite() {
        // Most tests build on this list, and their expected texts repeat its values, so a change
        // here has to be carried over to them.
        CDeviceList list;
        DeviceInfo d = test::Device(540100123, 1);
        // `inet_addr` gives the address in network byte order, the form the record holds.
        d.ipAddress = inet_addr("198.18.0.10");
        d.subnetMask = inet_addr("255.255.255.0");
        d.gateway = inet_addr("198.18.0.1");
        d.port = 1470;
        d.serverMode = 1;
        d.serverIp = inet_addr("198.18.0.2");
        d.serverPort = 7000;
        // `show` prints this mode as `Host`, and the JSON gives it as the number 4.
        d.rs485Mode = 4;
        SetText(d.macText, "02:4f:56:30:59:1b");
        SetText(d.firmwareText, "1.2.3");
        DeviceSlot* slot = list.AddDevice(d);
        slot->configPending = 0;
        // The count and the entry belong together: the first slave sits at index 0 and names its
        // terminal through `parentId`. The JSON then nests it under that terminal instead of
        // listing it as a third device.
        slot->slaveCount = 1;
        slot->slaves[0] = test::Device(5001, 3);
        slot->slaves[0].parentId = 540100123;
        // Type 40 has no product name, so this device also covers the text `Unknown 40 ()`.
        DeviceInfo unread = test::Device(33, 40);
        unread.ipAddress = inet_addr("169.254.7.9");
        // -1 marks a setting that was never read. The table leaves such a cell blank and the JSON
        // writes null, whereas 0 is a real value: DHCP at 0 prints as X.
        unread.port = unread.dhcp = unread.serverMode = unread.serverPort = unread.rs485Mode = -1;
        unread.status = DEVICE_CANNOT_READ_CONFIG;
        list.AddDevice(unread);
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_EQ(SaveDeviceFile(list, site), 0);
    }

    // Declared before `site`, which is built from it.
    test::TempFolder folder;
    std::filesystem::path site = folder / "site.devinfo";
};

TEST_F(CliTest, ListPrintsTheTableWithTheListViewsTexts) {
    WriteSite();
    const Result r = Run({"--devices", site.string(), "list"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    // The slave follows its terminal as a row of its own. Each column is as wide as its longest
    // cell and rows carry no trailing spaces, which is why the terminal's row ends after the
    // server. The unread device shows its address without a port in brackets, since its port is
    // -1.
    const std::string expected[] = {
        "ID         IP Address         Product        FW Version  DHCP  Server            Status",
        "540100123  198.18.0.10(1470)  Tarsel         1.2.3       X     198.18.0.2(7000)",
        "5001       0.0.0.0(0)         Mirrek                     X     X",
        "33         169.254.7.9        Unknown 40 ()                                      "
        "Cannot Read Config",
    };
    std::string table;
    for (const auto& line : expected)
        table += line + "\n";
    EXPECT_EQ(r.out, table);
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, JsonListHasTheKeysInOrder) {
    WriteSite();
    const Result r = Run({"--json", "--devices", site.string(), "list"});
    ASSERT_EQ(r.status, kExitDone) << r.err;
    // `ordered_json` keeps the keys in the order of the document. The plain `json` type sorts them
    // by name, so the order could not be checked with it.
    const auto document = nlohmann::ordered_json::parse(r.out);
    ASSERT_TRUE(document.is_object());
    const auto& doc = document.at("devices");
    ASSERT_TRUE(doc.is_array());
    // Two entries for three devices, because the slave is nested under its terminal.
    ASSERT_EQ(doc.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& item : doc[0].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "deviceId",     "parentId",   "deviceType", "product",   "ipAddress",
                        "port",         "subnetMask", "gateway",    "macText",   "modelText",
                        "firmwareText", "dhcp",       "serverMode", "serverIp",  "serverPort",
                        "timeSync",     "status",     "statusText", "rs485Mode", "slaves"}));
    EXPECT_EQ(doc[0]["deviceId"], 540100123);
    EXPECT_EQ(doc[0]["ipAddress"], "198.18.0.10");
    EXPECT_EQ(doc[0]["gateway"], "198.18.0.1");
    EXPECT_EQ(doc[0]["product"], "Tarsel");
    EXPECT_EQ(doc[0]["macText"], "02:4f:56:30:59:1b");
    EXPECT_EQ(doc[0]["rs485Mode"], 4);
    ASSERT_EQ(doc[0]["slaves"].size(), 1u);
    EXPECT_EQ(doc[0]["slaves"][0]["deviceId"], 5001);
    EXPECT_EQ(doc[0]["slaves"][0]["parentId"], 540100123);
    // Not read yet: null, not the record's -1.
    EXPECT_TRUE(doc[1]["port"].is_null());
    EXPECT_TRUE(doc[1]["serverPort"].is_null());
    // The JSON carries the status twice: as the stored number and as the text the table shows.
    EXPECT_EQ(doc[1]["status"], 2);
    EXPECT_EQ(doc[1]["statusText"], "Cannot Read Config");
    EXPECT_EQ(doc[1]["product"], "Unknown 40 ()");
}

TEST_F(CliTest, ListCsvIsTheExpectedFile) {
    WriteSite();
    const Result r = Run({"--devices", site.string(), "list", "--csv"});
    ASSERT_EQ(r.status, kExitDone) << r.err;
    // The expected file is read from the source tree, so this test needs ORVANE_SOURCE_DIR to be
    // set, whereas `Run` can do without it.
    const auto expected = test::ReadBytes(std::filesystem::path(std::getenv("ORVANE_SOURCE_DIR")) /
                                          "tests/unit/data/site_list.csv");
    // Makes sure there is something to compare with: two empty texts would be equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(r.err, "");

    // Two output forms at once, a repeated `--csv` and an unknown option are all usage errors, and
    // none of them may print a part of the list first.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "list", "--csv"},
          {"list", "--csv", "--csv"},
          {"list", "--tsv"}}) {
        const Result bad = Run(args);
        EXPECT_EQ(bad.status, kExitUsage) << args.back();
        EXPECT_EQ(bad.out, "");
    }
}

TEST_F(CliTest, ShowPrintsOneDevicesSettings) {
    WriteSite();
    Result r = Run({"--devices", site.string(), "show", "540100123"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    // A status without text leaves just `Status:`, with no space after the colon. Unlike the
    // table, this view spells out `off` and `on` where the table has X or an address.
    EXPECT_EQ(r.out, "ID: 540100123\n"
                     "Product: Tarsel\n"
                     "FW Version: 1.2.3\n"
                     "Status:\n"
                     "DHCP: off\n"
                     "IP: 198.18.0.10\n"
                     "Port No: 1470\n"
                     "Subnet: 255.255.255.0\n"
                     "Gateway: 198.18.0.1\n"
                     "Use Server: on\n"
                     "Server IP: 198.18.0.2\n"
                     "Server Port No: 7000\n"
                     "Time Sync with Server: off\n"
                     "MAC: 02:4f:56:30:59:1b\n"
                     "RS485 Mode: Host\n");

    // A slave can be shown by its own ID. The JSON of `show` is the device object itself, without
    // the `devices` array around it.
    r = Run({"--json", "--devices", site.string(), "show", "5001"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["parentId"], 540100123);

    // 77 is a well-formed ID that the list does not hold, so this is a failed command and not a
    // usage error.
    r = Run({"--devices", site.string(), "show", "77"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err, "Cannot get the device info\n");
}

TEST_F(CliTest, TerminalTextsAreEscapedInTextAndExactInJson) {
    // Texts a terminal sent: a colour change, a window title, a screen clear by a C1 control,
    // other control bytes and a backslash.
    const std::string model = "\x1b[31mX\x1b]0;t\x07\\";
    // The literal is split because `2` is a hexadecimal digit and would otherwise be read as part
    // of `\x9b`. The bytes C2 9B are the UTF-8 form of U+009B, a single character that some
    // terminals take as the start of a control sequence.
    const std::string firmware = "1.0\r\n\x7f\xc2\x9b"
                                 "2J";
    const std::string mac = "02:4f\x1b[2K";
    {
        // The list lives only in this block; the runs below get the texts back from the saved
        // file.
        CDeviceList list;
        DeviceInfo d = test::Device(540100123, 1);
        SetText(d.modelText, model);
        SetText(d.firmwareText, firmware);
        SetText(d.macText, mac);
        list.AddDevice(d)->configPending = 0;
        ASSERT_EQ(SaveDeviceFile(list, site), 0);
    }
    // A control byte is shown as `\x` and two hexadecimal digits, and a backslash is doubled.
    // Without the doubling, a terminal that sent the four characters `\x1b` could not be told from
    // one that sent the escape byte.
    const std::string shownModel = "\\x1b[31mX\\x1b]0;t\\x07\\\\";
    const std::string shownFirmware = "1.0\\x0d\\x0a\\x7f\\xc2\\x9b2J";

    Result r = Run({"--devices", site.string(), "list"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    // A model text follows the product name in brackets. The two spaces at the end are the gap
    // between columns, which shows that the firmware text ends there.
    EXPECT_NE(r.out.find("Tarsel (" + shownModel + ")  " + shownFirmware + "  "), std::string::npos)
        << r.out;

    r = Run({"--devices", site.string(), "show", "540100123"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_NE(
        r.out.find("\nProduct: Tarsel (" + shownModel + ")\nFW Version: " + shownFirmware + "\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nMAC: 02:4f\\x1b[2K\n"), std::string::npos) << r.out;

    // Nothing but the escapes themselves: no control byte reaches the terminal.
    for (const auto& args : {std::vector<std::string>{"list"}, {"show", "540100123"}}) {
        // The global options come first, then the command under test with its arguments.
        std::vector<std::string> full{"--devices", site.string()};
        full.insert(full.end(), args.begin(), args.end());
        const std::string out = Run(full).out;
        // Each byte is checked as unsigned, because a plain `char` may be signed and would make
        // bytes from 0x80 up negative, below 0x20. 0xC2 is refused as well, since it leads the
        // UTF-8 form of the C1 controls.
        for (const char c : out)
            EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f &&
                                      static_cast<unsigned char>(c) != 0xc2))
                << testing::PrintToString(args) << " printed byte "
                << static_cast<int>(static_cast<unsigned char>(c));
    }

    for (const auto& args : {std::vector<std::string>{"list"}, {"show", "540100123"}}) {
        std::vector<std::string> full{"--json", "--devices", site.string()};
        full.insert(full.end(), args.begin(), args.end());
        r = Run(full);
        ASSERT_EQ(r.status, kExitDone) << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        // `list` wraps its devices in an array and `show` prints the device itself; this picks the
        // device out of either shape.
        const auto& device = doc.contains("devices") ? doc["devices"].at(0) : doc;
        // Parsing undoes the JSON escapes, so the original bytes must come back, without the `\x`
        // notation of the text output.
        EXPECT_EQ(device["modelText"], model);
        EXPECT_EQ(device["firmwareText"], firmware);
        EXPECT_EQ(device["macText"], mac);
        EXPECT_EQ(device["product"], "Tarsel (" + model + ")");
    }
}

TEST_F(CliTest, UnchangedListIsNotWrittenAndMissingFileStartsEmpty) {
    const auto missing = folder / "new.devinfo";
    Result r = Run({"--devices", missing.string(), "list"});
    EXPECT_EQ(r.status, kExitDone);
    // With no rows the columns shrink to the width of their headings.
    EXPECT_EQ(r.out, "ID  IP Address  Product  FW Version  DHCP  Server  Status\n");
    // Reading a list that is not there counts as no change, so nothing is saved and no file
    // appears.
    EXPECT_FALSE(std::filesystem::exists(missing));

    WriteSite();
    struct stat before {
    }, after{};
    // The inode is compared because a quick save of the same list could leave the contents and
    // even the time stamp looking equal.
    ASSERT_EQ(stat(site.c_str(), &before), 0);
    r = Run({"--devices", site.string(), "list"});
    ASSERT_EQ(stat(site.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // a save would have replaced the file
}

TEST_F(CliTest, BadDeviceFileFailsAndIsKept) {
    WriteSite();
    auto bytes = test::ReadBytes(site);
    // One flipped bit keeps the length of the file, so the checksum has to find the damage.
    bytes[64] ^= 1;
    test::WriteBytes(site, bytes);
    const Result r = Run({"--devices", site.string(), "list"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err, "Cannot load the device information file " + site.string() +
                         ": -205 (the file's checksum does not match)\n");
    EXPECT_EQ(r.out, "");
    // The failed load leaves an empty list in memory at most; it must not be saved over the file
    // the user may still want to recover.
    EXPECT_EQ(test::ReadBytes(site), bytes);
}

// A signal while a command runs: the command's worker is asked to stop (the list it leaves may
// be half-changed), the file stays byte for byte as it was and the exit status tells which
// signal came.
TEST_F(CliTest, AnInterruptedCommandSavesNothingAndExitsWithTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Written anew for each signal, so every round starts from the same list.
        WriteSite();
        const auto saved = test::ReadBytes(site);
        bool stopAsked = false;
        // The lambda stands in for the real `refresh`, so the signal arrives at a known point and
        // no network is needed.
        const Result r = Run({"--devices", site.string(), "refresh"}, [&](CommandContext& context) {
            ConsoleHost host(context.out, context.err, false);
            const StopOnInterrupt interrupt(host, "stopping\n");
            // `raise` returns only after the handler has run in this thread, so the stop request
            // can be checked on the next line without waiting.
            EXPECT_EQ(raise(signal), 0);
            stopAsked = host.StopRequested();
            // Changes the list and then reports success. Without the signal this would be saved,
            // so the unchanged file below is due to the interrupt.
            context.list.FindDevice(540100123)->status = DEVICE_CANNOT_READ_CONFIG;
            return kExitDone;
        });
        EXPECT_TRUE(stopAsked);
        // The usual shell convention: SIGINT is signal 2 and gives 130.
        EXPECT_EQ(r.status, 128 + signal);
        EXPECT_EQ(r.err, "orvane: interrupted; the device list was not changed\n");
        EXPECT_EQ(test::ReadBytes(site), saved);
    }
    // The program's own handling ends with the command: a later command is not interrupted.
    WriteSite();
    const Result r = Run({"--devices", site.string(), "delete", "33"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
}

// Sets an environment variable for a test and puts the old value back.
class EnvVariable {
public:
    // Remembers the old value before setting the new one. An empty `old_` means the variable was
    // not set at all, which differs from being set to nothing.
    EnvVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // Runs on every way out of the scope, a failed ASSERT included, so later tests in the process
    // see the environment they would have had.
    ~EnvVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would put the old value back a second time, possibly over a newer setting.
    EnvVariable(const EnvVariable&) = delete;
    EnvVariable& operator=(const EnvVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Holds a copy of the text, because the pointer from `getenv` may no longer be valid after
    // `setenv`.
    std::optional<std::string> old_;
};

TEST_F(CliTest, TheDefaultListIsCreatedPrivateAndALogReadDoesNotRewriteIt) {
    const auto state = folder / "state";
    // Wrapped in an optional so that the variable can be put back in the middle of the test.
    // `std::in_place` builds the object where it stays, since it cannot be copied.
    std::optional<EnvVariable> stateHome(std::in_place, "XDG_STATE_HOME", state.string());
    const auto file = state / "orvane" / "devices.devinfo";
    // No `--devices` here, so the list goes to its default place under the state folder, and that
    // folder does not exist yet.
    Result r = Run({"add", "198.18.0.9"}, [](CommandContext& context) {
        context.list.AddDevice(test::Device(9));
        return kExitDone;
    });
    ASSERT_EQ(r.status, kExitDone) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for others. Both folders created on the way get 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A log read keeps the records in memory only; the list itself did not change.
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    // `logCount` does change in memory, but it must not count as a change of the list, so the file
    // keeps its inode.
    r = Run({"log", "read", "9"}, [](CommandContext& context) {
        context.list.FindDevice(9)->logCount = 3;
        return kExitDone;
    });
    EXPECT_EQ(r.status, kExitDone) << r.err;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);

    // XDG_STATE_HOME that is not absolute does not count: the home's .local/state does.
    stateHome.reset();
    // Set only after the absolute value has been withdrawn, so the object saves and later restores
    // what the test process began with.
    const EnvVariable relative("XDG_STATE_HOME", "relative");
    // Points the fallback into the test folder; otherwise the run would write to the home of
    // whoever runs the tests.
    const EnvVariable home("HOME", (folder / "home").string());
    r = Run({"add", "198.18.0.9"}, [](CommandContext& context) {
        context.list.AddDevice(test::Device(10));
        return kExitDone;
    });
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "home" / ".local" / "state" / "orvane" /
                                        "devices.devinfo"));
}

// A worker of the test's own, run where a command runs its workers: it shows progress, takes
// a device out of the list and then fails in a way no worker should.
TEST_F(CliTest, AWorkerThatThrowsEndsTheCommandWithOneLineAndTheFileKept) {
    // Each row brings its own fault as a function, so that the three can throw different types:
    // two standard exceptions, and an `int` that carries no message.
    struct Case {
        const char* command;
        std::function<void()> fault;
        const char* line;
    };
    const Case cases[] = {
        {"search", [] { throw std::runtime_error("a fault of the test"); },
         "Internal error in search: a fault of the test\n"},
        {"delete", [] { throw std::out_of_range("vector index 9"); },
         "Internal error in delete: vector index 9\n"},
        {"refresh", [] { throw 7; }, "Internal error in refresh: unknown exception\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        WriteSite();
        const auto saved = test::ReadBytes(site);
        const Result r = Run({"--devices", site.string(), c.command}, [&](CommandContext& context) {
            ConsoleHost host(context.out, context.err, false);
            // Written before the fault, so the check below can show that earlier output stays and
            // the error follows it on a line of its own.
            host.SetStatusLine1("Working");
            // The list now differs from the file. That the file still holds the terminal
            // afterwards shows that a failed command skips the save.
            EXPECT_EQ(context.list.DeleteDevice(540100123), 0);
            // The exception leaves the lambda here and has to be turned into a status inside
            // `RunCli`; the return below is not reached.
            c.fault();
            return kExitDone;
        });
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_EQ(r.err, "Working\n" + std::string(c.line));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::ReadBytes(site), saved);
    }
}

TEST(CliReasonTest, AWorkersMessageEndingInACodeKeepsItsTextAndGetsTheReason) {
    std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
    {
        // The hosts live in an inner block and are gone before the streams are read back.
        ConsoleHost console(out.get(), err.get(), false);
        // Wraps the console: what it is given reaches the console's streams, with a reason added
        // to message boxes where one applies.
        ReasonHost host(console);
        host.SetStatusLine2("Cannot apply to device 5: -112");
        // A reason is added only where a line ends in a colon, a space and a code that has a name.
        // -112 gets one, while -999, `+112`, a code followed by a full stop or more words, and a
        // missing code do not. In the last message the code ends the first of two lines, so the
        // reason goes between them.
        for (const char* message : {
                 "Cannot search devices: -301",
                 "Cannot apply to device 5: -112",
                 "Cannot refresh the device list: 3",
                 "Cannot apply to device 5: -999", // no named code
                 "Cannot find the device!",
                 "Error: -112 then more",
                 "Cannot apply to device 5: -112.",
                 "Cannot apply to device 5: +112",
                 "Cannot apply to device 5: ",
                 "Cannot search devices: -301\nneeds cap_net_raw: run as root",
             })
            host.MessageBox(message);
        // Ten calls, ten messages: the one with two lines counts once.
        EXPECT_EQ(console.MessagesShown(), 10);
        // Lines of normal output go to standard output unchanged, even when they end in a known
        // code.
        host.AppendOutputLine("Ping: -112");
    }
    EXPECT_EQ(ReadAll(err.get()),
              "Cannot apply to device 5: -112\n" // a status line stays as it is
              "Cannot search devices: -301 (the capture adapter could not be opened)\n"
              "Cannot apply to device 5: -112 (no TCP connection within 2 seconds)\n"
              "Cannot refresh the device list: 3 (no reply in time)\n"
              "Cannot apply to device 5: -999\n"
              "Cannot find the device!\n"
              "Error: -112 then more\n"
              "Cannot apply to device 5: -112.\n"
              "Cannot apply to device 5: +112\n"
              "Cannot apply to device 5: \n"
              "Cannot search devices: -301 (the capture adapter could not be opened)\n"
              "needs cap_net_raw: run as root\n");
    EXPECT_EQ(ReadAll(out.get()), "Ping: -112\n");
}

TEST_F(CliTest, BadUsageAndSettingsExitWith2) {
    // Besides missing and surplus arguments, the rows try values just past a limit: 4294967296 is
    // 2 to the 32nd, one more than a 32-bit ID can hold, and ports 0 and 70000 lie outside 1 to
    // 65535. Others combine options that exclude each other, such as `--plan` with `--from`, or
    // name a list with one bad entry, `2,x`.
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"--json"},
        {"frobnicate"},
        {"--devices"},
        {"--colour", "list"},
        {"list", "extra"},
        {"show"},
        {"show", "12x"},
        {"show", "--json"},
        {"show", "4294967296"},
        {"show", "1", "2"},
        {"--local", "bogus", "list"},
        {"--local"},
        {"add"},
        {"add", "terminal"},
        {"add", "198.18.0.5", "--port", "0"},
        {"add", "198.18.0.5", "--port=70000"},
        {"add", "198.18.0.5", "198.18.0.6"},
        {"delete"},
        {"delete", "1", "x"},
        {"delete-all", "1"},
        {"apply-others"},
        {"apply-others", "1", "--dhcp"},
        {"apply-others", "--to", "2", "--dhcp"},
        {"apply-others", "1", "--to", "2"}, // no option chosen
        {"apply-others", "1", "--to", "2,x", "--dhcp"},
        {"apply-others", "1", "--to", "2", "--dhcp", "--bogus"},
        {"provision"},
        {"provision", "--from", "198.18.1.100"}, // no device
        {"provision", "--from", "198.18.1.x", "1"},
        {"provision", "--plan", "p.csv", "--from", "198.18.1.100", "1"},
        {"provision", "--plan", "p.csv", "1"},
        {"provision", "--plan", "p.csv", "--mask", "255.255.255.0"},
        {"provision", "--from", "198.18.1.100", "1", "--csv"}, // without --dry-run
        {"provision", "--from", "198.18.1.100", "1", "--jobs", "0"},
        {"provision", "--from", "198.18.1.100", "1", "--jobs", "65"},
        {"provision", "--from", "198.18.1.100", "1", "--dhcp", "on"},
        {"provision", "--from", "198.18.1.100", "1", "--ip", "198.18.1.5"},
        {"provision", "--from", "198.18.1.100", "1", "--port", "70000"},
    };
    for (const auto& args : rows) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, kExitUsage) << testing::PrintToString(args);
        EXPECT_NE(r.err, "") << testing::PrintToString(args);
        // One line: the help is one option away.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    }

    // Calls `RunCli` directly, because `Run` may put a `--link-config` of its own in front of the
    // one under test.
    std::unique_ptr<std::FILE, FileClose> out(std::tmpfile()), err(std::tmpfile());
    CDeviceList list;
    const auto conf = folder / "bad.conf";
    test::WriteBytes(conf, {'x', '\n'});
    EXPECT_EQ(RunCli({"--link-config", conf.string(), "list"}, list, out.get(), err.get()),
              kExitUsage);
    EXPECT_NE(ReadAll(err.get()).find("bad.conf:1:"), std::string::npos);
}

TEST_F(CliTest, DeleteAndDeleteAllChangeTheSavedList) {
    WriteSite();
    // One ID is listed and one is not. The command reports 77 and fails, but the slave is still
    // deleted and the change saved, as the next run shows.
    Result r = Run({"--devices", site.string(), "delete", "5001", "77"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err, "Device 77 is not listed.\n");
    EXPECT_EQ(r.out.find("5001"), std::string::npos); // the list after the delete
    r = Run({"--json", "--devices", site.string(), "list"});
    auto doc = nlohmann::json::parse(r.out).at("devices");
    // The terminal and device 33 remain; only the terminal's slave is gone.
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_TRUE(doc[0]["slaves"].empty());

    r = Run({"--devices", site.string(), "delete", "540100123"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    r = Run({"--json", "--devices", site.string(), "list"});
    doc = nlohmann::json::parse(r.out).at("devices");
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["deviceId"], 33);

    r = Run({"--devices", site.string(), "delete-all"});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_EQ(r.out, "ID  IP Address  Product  FW Version  DHCP  Server  Status\n");
    // An empty list is still a complete document with an empty array, so a script can read it like
    // any other. The text is compared exactly, indentation included.
    EXPECT_EQ(Run({"--json", "--devices", site.string(), "list"}).out, "{\n  \"devices\": []\n}\n");
}

// --json before the command or among its options: the same document, of one shape for every
// command that prints the list, with numbers for IDs and null for what was never read.
TEST_F(CliTest, JsonGoesBeforeOrAfterTheCommandAndGivesOneShape) {
    WriteSite();
    const std::string file = site.string();
    const Result before = Run({"--json", "--devices", file, "list"});
    ASSERT_EQ(before.status, kExitDone) << before.err;
    // Compares the raw text, so the place of `--json` may not change even the spacing.
    EXPECT_EQ(Run({"--devices", file, "list", "--json"}).out, before.out);

    const Result shown = Run({"--devices", file, "show", "33", "--json"});
    ASSERT_EQ(shown.status, kExitDone) << shown.err;
    const auto device = nlohmann::json::parse(shown.out);
    EXPECT_EQ(device["deviceId"], 33);
    // These are the five settings that `WriteSite` leaves at -1 for device 33.
    for (const char* key : {"port", "dhcp", "serverMode", "serverPort", "rs485Mode"})
        EXPECT_TRUE(device[key].is_null()) << key << ": " << device[key];

    // Here `--json` stands between the command and its argument, and must not be taken for a
    // device ID.
    const Result deleted = Run({"--devices", file, "delete", "--json", "33"});
    ASSERT_EQ(deleted.status, kExitDone) << deleted.err;
    const auto doc = nlohmann::json::parse(deleted.out);
    ASSERT_TRUE(doc.is_object()) << deleted.out;
    ASSERT_EQ(doc.at("devices").size(), 1u);
    // The parser gives this type to whole numbers without a sign; an ID written as a string would
    // fail here.
    EXPECT_TRUE(doc["devices"][0]["deviceId"].is_number_unsigned());
    EXPECT_EQ(doc["devices"][0]["deviceId"], 540100123);
    EXPECT_EQ(doc["devices"][0]["port"], 1470);

    // Still one document: --json twice is --json, with --csv it is refused.
    EXPECT_EQ(Run({"--json", "--devices", file, "list", "--json"}).status, kExitDone);
    // `--json` may be repeated, but together with `--csv` it is refused wherever it stands.
    const Result both = Run({"--devices", file, "list", "--csv", "--json"});
    EXPECT_EQ(both.status, kExitUsage);
    EXPECT_EQ(both.out, "");
}

TEST_F(CliTest, ApplyOthersRefusesWhatTheDialogWouldNotOffer) {
    WriteSite();
    // The command lines are all well formed; it is the state of the listed devices that rules them
    // out. The source is tried as unlisted, unread and without DHCP to copy, the target as unread,
    // a slave, unlisted and the source itself. The last row has two bad targets and expects both
    // to be reported.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"77", "--to", "33", "--server"}, "Cannot get the device info"},
        {{"33", "--to", "540100123", "--server"},
         "The settings of Device 33 have not been read; refresh it first."},
        {{"540100123", "--to", "33", "--dhcp"},
         "DHCP is off on device 540100123; --dhcp has nothing to copy."},
        {{"540100123", "--to", "33", "--server"},
         "The configuration of device 33 could not be read; it is not offered."},
        {{"540100123", "--to", "5001", "--server"},
         "Device 5001 is an RS485 slave; slaves are not applied to."},
        {{"540100123", "--to", "540100123,9", "--rs485"},
         "Device 9 is not listed.\nDevice 540100123 is the source."},
    };
    // Taken once before the loop and compared once after it, so a write by any of the refused
    // commands would show.
    const auto before = test::ReadBytes(site);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        std::vector<std::string> args = {"--devices", site.string(), "apply-others"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Result r = Run(args);
        // Failed, not a usage error, because the arguments could be read and only the list spoke
        // against them.
        EXPECT_EQ(r.status, kExitFailed) << row.message;
        EXPECT_EQ(r.err, std::string(row.message) + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(test::ReadBytes(site), before);
}

TEST_F(CliTest, HelpGoesToStdout) {
    // Help that was asked for is a result, so it goes to standard output with a status of success,
    // unlike the usage errors above, which leave that stream empty.
    const Result r = Run({"--help"});
    EXPECT_EQ(r.status, kExitDone);
    EXPECT_EQ(r.out.rfind("usage: orvane", 0), 0u);
}

} // namespace
} // namespace orvane::cli

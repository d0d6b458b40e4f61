// The program against terminals whose links drop 20% of the packets both ways at random
// (scripts/testbed loss). Loss is random, so each operation runs a few times and every outcome
// is checked, not that it succeeds: it ends within its windows (a hang is killed and fails the
// test), and it is either right, as the simulator's stored state shows, or a failure message
// with exit status 1; never a success that did not happen.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "bed_test.h"
#include "registry/device_file.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint32_t kMain = 909001;    // family B: settings, log, templates, apply target
constexpr std::uint32_t kSource = 909002;  // family B: the server settings to copy
constexpr std::uint32_t kUdpOnly = 909003; // family B, nothing listens on its command port
constexpr int kRounds = 3;
constexpr int kLossPercent = 20;
// Far beyond any operation's windows here (the longest, a search, about 5 s + 3 s a device;
// a log read of 3000 records a few 9 s batch waits): a run still going is a hang.
constexpr auto kBound = 90s;

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 909001, "deviceType": 1, "ip": "198.18.9.1",
     "events": {"generate": 3000, "seed": 9}, "batchSize": 500, "templates": {"generate": 20}},
    {"deviceId": 909002, "deviceType": 1, "ip": "198.18.9.2", "serverMode": true,
     "serverIp": "198.18.0.60", "serverPort": 7300},
    {"deviceId": 909003, "deviceType": 1, "ip": "198.18.9.3", "tcpFaults": {"refuse": true}}]})";
const std::map<std::uint32_t, std::string> kAddresses = {
    {kMain, "198.18.9.1"}, {kSource, "198.18.9.2"}, {kUdpOnly, "198.18.9.3"}};

// Where block 80 keeps the server port (32-bit little-endian); the record keeps it at 70.
constexpr std::size_t kServerPortAt80 = 120;
constexpr std::size_t kServerPortAtRecord = 70;

Bytes FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class LossNet : public test::CliBedTest {
protected:
    LossNet() : CliBedTest(kSite) {}

    void SetUp() override {
        CliBedTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The list is made without loss: every operation below finds its devices listed.
        const auto search = Bounded({"search"});
        ASSERT_EQ(search.status, 0) << search.err;
        CDeviceList list;
        ASSERT_EQ(LoadDeviceFile(list, devices), 0);
        for (const auto& [id, address] : kAddresses)
            ASSERT_NE(list.FindDevice(id), nullptr) << id;
    }

    void SetLoss(int percent) {
        for (const auto& [id, address] : kAddresses)
            ASSERT_TRUE(bed_->Loss(address, percent)) << bed_->Error();
    }

    // The program with the test's device file; fails the test when it has not ended in kBound.
    test::ProgramRun Bounded(std::vector<std::string> args) {
        args.insert(args.begin(), {"--devices", devices});
        auto p = StartRun(args);
        test::ProgramRun r = p->Finish(kBound);
        EXPECT_NE(r.status, -1) << "still running after " << kBound.count() << " s";
        return r;
    }

    // A failure: exit status 1 and a message.
    static void ExpectFailureMessage(const test::ProgramRun& r) {
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_FALSE(r.err.empty()) << "a failure without a message";
    }

    std::uint32_t StoredServerPort(std::uint32_t id) const {
        const Bytes record = StoredRecord(id);
        return record.size() == 108 ? test::Get16(record, kServerPortAtRecord) : 0;
    }
};

TEST_F(LossNet, SearchListsOnlyWhatAnswered) {
    SetLoss(kLossPercent);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto r = Bounded({"search"});
        if (r.status != 0) {
            ExpectFailureMessage(r);
            continue;
        }
        const auto listed = Bounded({"--json", "list"});
        ASSERT_EQ(listed.status, 0) << listed.err;
        const auto document = nlohmann::json::parse(listed.out);
        for (const auto& d : document.at("devices")) {
            const std::uint32_t id = d["deviceId"];
            ASSERT_TRUE(kAddresses.count(id)) << d.dump();
            EXPECT_EQ(d["ipAddress"], kAddresses.at(id)) << d.dump();
            // Settings shown as read are the terminal's own; a failed read shows as such.
            const std::string status = d["statusText"];
            if (status.empty()) {
                EXPECT_EQ(d["serverPort"], StoredServerPort(id)) << d.dump();
            } else {
                EXPECT_TRUE(status == "Cannot Search" || status == "Cannot Read Config") << status;
            }
        }
    }
}

TEST_F(LossNet, SetAndAddAreRightOrFail) {
    SetLoss(kLossPercent);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int port = 7101 + round;
        const auto set =
            Bounded({"set", std::to_string(kMain), "--server-port", std::to_string(port)});
        if (set.status == 0) {
            EXPECT_EQ(StoredServerPort(kMain), static_cast<std::uint32_t>(port)) << set.out;
        } else {
            ExpectFailureMessage(set);
        }

        const std::string other = (folder / ("add" + std::to_string(round) + ".devinfo")).string();
        auto p = StartRun({"--devices", other, "--json", "add", kAddresses.at(kMain)});
        const auto add = p->Finish(kBound);
        ASSERT_NE(add.status, -1) << "add still running";
        if (add.status == 0) {
            const auto d = nlohmann::json::parse(add.out);
            EXPECT_EQ(d["deviceId"], kMain);
            EXPECT_EQ(d["ipAddress"], kAddresses.at(kMain));
            EXPECT_TRUE(fs::exists(other));
        } else {
            ExpectFailureMessage(add);
            EXPECT_FALSE(fs::exists(other)) << "a list saved for a failed add";
        }
    }
}

TEST_F(LossNet, ApplyOthersOverTcpAndUdpAppliesWhatItReports) {
    // The UDP target: its last connection attempt failed.
    {
        CDeviceList list;
        ASSERT_EQ(LoadDeviceFile(list, devices), 0);
        list.FindDevice(kUdpOnly)->status |= DEVICE_CANNOT_CONNECT;
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // A new port at the source each round, set without loss, so that an earlier round's
        // success cannot pass for this one's.
        const int port = 7301 + round;
        SetLoss(0);
        const auto source =
            Bounded({"set", std::to_string(kSource), "--server-port", std::to_string(port)});
        ASSERT_EQ(source.status, 0) << source.err;
        SetLoss(kLossPercent);

        const auto r =
            Bounded({"--json", "apply-others", std::to_string(kSource), "--to",
                     std::to_string(kMain) + "," + std::to_string(kUdpOnly), "--server"});
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        bool all = true;
        for (const auto& t : doc["targets"]) {
            const std::uint32_t id = t["deviceId"];
            if (!t["applied"].get<bool>()) {
                all = false;
                continue;
            }
            EXPECT_EQ(t["transport"], id == kUdpOnly ? "udp" : "tcp") << t.dump();
            const Bytes block = StoredBlock(id, 80);
            ASSERT_EQ(block.size(), 12288u);
            EXPECT_EQ(test::Get32(block, kServerPortAt80), static_cast<std::uint32_t>(port))
                << "reported applied, not stored: " << t.dump();
        }
        EXPECT_EQ(r.status, all ? 0 : 1) << r.out << r.err;
        if (!all) {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

TEST_F(LossNet, LogReadAndImageDumpSaveWholeFilesOrNone) {
    // References read without loss.
    const fs::path reference = folder / "reference.log";
    const fs::path referenceDump = folder / "reference-dump";
    fs::create_directories(referenceDump);
    ASSERT_EQ(Bounded({"log", "read", std::to_string(kMain), "--out", reference.string()}).status,
              0);
    ASSERT_EQ(Bounded({"image", "dump", std::to_string(kMain), "--folder", referenceDump.string()})
                  .status,
              0);
    std::map<std::string, Bytes> templates;
    for (const auto& e : fs::directory_iterator(referenceDump))
        templates[e.path().filename().string()] = FileBytes(e.path());
    ASSERT_EQ(templates.size(), 20u);

    SetLoss(kLossPercent);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const fs::path log = folder / ("round" + std::to_string(round) + ".log");
        const auto read = Bounded({"log", "read", std::to_string(kMain), "--out", log.string()});
        if (read.status == 0) {
            EXPECT_EQ(FileBytes(log), FileBytes(reference));
        } else {
            ExpectFailureMessage(read);
            EXPECT_FALSE(fs::exists(log)) << "a log file saved for a failed read";
        }

        const fs::path dump = folder / ("dump" + std::to_string(round));
        fs::create_directories(dump);
        const auto d = Bounded({"image", "dump", std::to_string(kMain), "--folder", dump.string()});
        if (d.status == 0) {
            std::map<std::string, Bytes> got;
            for (const auto& e : fs::directory_iterator(dump))
                got[e.path().filename().string()] = FileBytes(e.path());
            EXPECT_EQ(got, templates);
        } else {
            ExpectFailureMessage(d);
        }
    }
}

} // namespace
} // namespace orvane

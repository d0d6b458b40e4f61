// `orvane image ...` against simulated terminals: the files each action writes, checked byte for
// byte against what the simulator sent, laid out by hand from the documented offsets; trace mode
// turned off on the terminal after the time given and after Ctrl-C; an RS485 slave reached
// through its parent; and terminals that send more than fits, each refused cleanly without a
// file written.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <nlohmann/json.hpp>
#include <set>

#include "bed_test.h"
#include "registry/device_file.h"
#include "support/bytes.h"
#include "terminal_data.h"

namespace orvane {
namespace {

using test::Bytes;
using test::Get16;
using test::Get32;

constexpr std::uint32_t kMain = 513001;       // images, templates over several replies, AC parts
constexpr std::uint32_t kSlave = 513002;      // an RS485 slave of kMain
constexpr std::uint32_t kBigImage = 513011;   // an image larger than 307200 bytes
constexpr std::uint32_t kTooMany = 513012;    // a dump with more records than announced
constexpr std::uint32_t kShortTrace = 513013; // trace results shorter than their heads say
// Closes each connection after 100 bytes: the trace connection in its first result, which comes
// a second after the connection (a connection that turns trace mode on or off is done by then).
constexpr std::uint32_t kClosing = 513015;
constexpr std::uint32_t kBigPart = 513014;         // an access-control part longer than its room
constexpr std::uint32_t kOrphan = 513020;          // a slave whose parent is not listed
constexpr std::uint32_t kOrphanHigh = 3000000000u; // one whose parent ID is above 2^31

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 513001, "deviceType": 1, "ip": "198.18.13.1", "traceIntervalMs": 100,
     "templates": {"generate": 25},
     "accessControl": [{"count": 11}, {"count": 22, "size": 1000}, {"count": 33}],
     "slaves": [{"deviceId": 513002, "deviceType": 0, "image": {"width": 97, "height": 50}}]},
    {"deviceId": 513011, "deviceType": 1, "ip": "198.18.13.11", "host": "bad",
     "image": {"width": 1024, "height": 1024}},
    {"deviceId": 513012, "deviceType": 1, "ip": "198.18.13.12", "host": "bad",
     "templates": {"generate": 15}, "tcpFaults": {"claimedCount": 5}},
    {"deviceId": 513013, "deviceType": 1, "ip": "198.18.13.13", "host": "bad",
     "traceIntervalMs": 100, "tcpFaults": {"shortTrace": true}},
    {"deviceId": 513014, "deviceType": 1, "ip": "198.18.13.14", "host": "bad",
     "accessControl": [{"count": 1}, {"count": 2}, {"count": 3, "size": 40961}]},
    {"deviceId": 513015, "deviceType": 1, "ip": "198.18.13.15", "host": "bad",
     "traceIntervalMs": 1000, "tcpFaults": {"closeAfterBytes": 100}}]})";

// The BMP file header and info header, field by field.
void ExpectBitmap(const Bytes& b, std::uint32_t width, std::uint32_t height) {
    ASSERT_GE(b.size(), 1078u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Get32(b, 2), b.size()); // file size
    EXPECT_EQ(Get32(b, 10), 1078u);   // pixels after 14 + 40 header bytes and 256 greys
    EXPECT_EQ(Get32(b, 14), 40u);     // info header size
    EXPECT_EQ(Get32(b, 18), width);
    EXPECT_EQ(Get32(b, 22), height);
    EXPECT_EQ(Get16(b, 26), 1u); // planes
    EXPECT_EQ(Get16(b, 28), 8u); // bits per pixel
    EXPECT_EQ(Get32(b, 30), 0u); // no compression
    const std::uint32_t stride = (width + 3) / 4 * 4;
    EXPECT_EQ(b.size(), 1078u + stride * height); // the rows decode: each padded to 4 bytes
}

class ImageNetTest : public test::CliBedTest {
protected:
    ImageNetTest() : CliBedTest(kSite) {}

    void SetUp() override {
        CliBedTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CDeviceList list;
        AddMain(list, kMain, "198.18.13.1");
        DeviceSlot& slot = list.Slots()[0];
        slot.slaves[0] = Slave(kSlave, kMain);
        slot.slaves[1] = Slave(kOrphan, 999);
        slot.slaves[2] = Slave(kOrphanHigh, 3000000001u);
        slot.slaveCount = 3;
        AddMain(list, kBigImage, "198.18.13.11");
        AddMain(list, kTooMany, "198.18.13.12");
        AddMain(list, kShortTrace, "198.18.13.13");
        AddMain(list, kBigPart, "198.18.13.14");
        AddMain(list, kClosing, "198.18.13.15");
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
        std::filesystem::create_directory(out);
    }

    static void AddMain(CDeviceList& list, std::uint32_t id, const char* ip) {
        DeviceInfo d;
        d.deviceId = id;
        d.deviceType = 1;
        d.ipAddress = inet_addr(ip);
        d.port = 1470;
        ASSERT_NE(list.AddDevice(d), nullptr);
    }
    static DeviceInfo Slave(std::uint32_t id, std::uint32_t parent) {
        DeviceInfo d;
        d.deviceId = id;
        d.parentId = parent;
        d.ipAddress = inet_addr("198.18.99.99"); // never used: the parent's address is
        d.port = 9;
        return d;
    }

    // `orvane --devices FILE image ARGS...` in the folder `cwd`.
    test::ProgramRun Image(std::vector<std::string> args, const std::string& cwd = {}) const {
        args.insert(args.begin(), {"--devices", devices, "image"});
        std::vector<std::string> argv = CommandLine(args);
        argv.insert(argv.begin(), {"/usr/bin/env", "-C", cwd.empty() ? out.string() : cwd});
        return test::RunInNamespace(bed_->PcNamespace(), argv);
    }

    std::set<std::string> OutNames() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out))
            names.insert(e.path().filename().string());
        return names;
    }

    bool TraceModeOn(std::uint32_t id) const {
        const auto state = bed_->State(id);
        return state && state->value("traceMode", false);
    }

    // Every stored trace result of `id` against what the simulator sent as its n-th result,
    // taken apart by hand. Returns the numbers n found.
    std::set<std::uint32_t> ExpectTraceFiles(std::uint32_t id) const {
        std::set<std::uint32_t> seen;
        for (const std::string& name : OutNames()) {
            if (name.size() < 6 || name.substr(name.size() - 6) != ".trace")
                continue;
            const std::string stem = name.substr(0, name.size() - 6);
            const std::string prefix = std::to_string(id) + "_";
            EXPECT_EQ(stem.rfind(prefix, 0), 0u) << name;
            const std::uint32_t start = std::stoul(stem.substr(prefix.size()));
            const std::uint32_t n = start / 1000; // the simulator's n-th result starts at n s
            SCOPED_TRACE("trace result " + std::to_string(n));
            const Bytes sent = sim::TraceResultBytes(id, n);
            const std::uint32_t matches = Get32(sent, 4);
            const auto result = static_cast<std::int32_t>(Get32(sent, 8));
            const std::uint32_t b = Get32(sent, 20), t = Get32(sent, 24);
            EXPECT_EQ(stem, prefix + std::to_string(start) + "_" + std::to_string(result));
            std::string text =
                "Match Result: " + std::to_string(result) +
                "\nTotal Match: " + std::to_string(matches) +
                " times\nElapsed Time: " + std::to_string(Get32(sent, 12) - Get32(sent, 0)) +
                " msec\n\n";
            for (std::uint32_t i = 0; i < matches; ++i) {
                const std::size_t at = 36 + t + 12 * i;
                text += std::to_string(i) + ": " + std::to_string(Get32(sent, at)) + "_" +
                        std::to_string(static_cast<std::int32_t>(Get32(sent, at + 4))) + " " +
                        std::to_string(static_cast<std::int32_t>(Get32(sent, at + 8))) + "\n";
            }
            EXPECT_EQ(test::ReadFile((out / name).string()), text);
            EXPECT_EQ(test::ReadBytes(out / (stem + ".dat")),
                      Bytes(sent.begin() + 36, sent.begin() + 36 + t));
            // The bitmap starts after the whole match list.
            const Bytes bitmap = test::ReadBytes(out / (stem + ".bmp"));
            EXPECT_EQ(bitmap, Bytes(sent.begin() + 36 + t + 12 * matches, sent.end()));
            EXPECT_EQ(bitmap.size(), b);
            ExpectBitmap(bitmap, 64, 80);
            seen.insert(n);
        }
        return seen;
    }

    std::filesystem::path out = folder / "out";
};

TEST_F(ImageNetTest, ScanWritesTheBitmapAsSentAndASlaveIsReachedThroughItsParent) {
    auto r = Image({"scan", std::to_string(kMain), "--out", "finger.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes image = test::ReadBytes(out / "finger.bmp");
    EXPECT_EQ(image, sim::FingerprintBitmap(256, 288, kMain));
    ExpectBitmap(image, 256, 288);
    EXPECT_EQ(r.out, "finger.bmp\n");

    // The slave's own image (seeded by its own ID, 97 pixels wide) through the parent's port.
    r = Image({"scan", std::to_string(kSlave), "--out", (out / "slave.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes slaveImage = test::ReadBytes(out / "slave.bmp");
    EXPECT_EQ(slaveImage, sim::FingerprintBitmap(97, 50, kSlave));
    ExpectBitmap(slaveImage, 97, 50);

    // Without --out: the dialog's file in the working directory.
    r = Image({"scan", std::to_string(kMain)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadBytes(out / "_temp_finger_image.bmp"), image);
}

TEST_F(ImageNetTest, DumpWritesEachTemplateOfSeveralReplies) {
    const auto r = Image({"dump", std::to_string(kMain), "--folder", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes records = sim::GeneratedTemplates(kMain, 25); // 10 a reply: three replies
    std::set<std::string> expected;
    for (std::size_t i = 0; i < 25; ++i) {
        const std::size_t at = i * 396;
        const std::string name = std::to_string(kMain) + "_" + std::to_string(Get32(records, at)) +
                                 "_" + std::to_string(Get16(records, at + 4)) + "_" +
                                 std::to_string(records[at + 8]) + ".dat";
        expected.insert(name);
        EXPECT_EQ(test::ReadBytes(out / name),
                  Bytes(records.begin() + at + 12, records.begin() + at + 396))
            << name;
    }
    EXPECT_EQ(OutNames(), expected);
}

TEST_F(ImageNetTest, DumpIntoAMissingFolderSaysSoOnce) {
    // 25 templates that all fail the same way give one line, naming the first and the cause.
    const auto missing = out / "missing";
    const auto r = Image({"dump", std::to_string(kMain), "--folder", missing.string()});
    EXPECT_EQ(r.status, 1);
    const Bytes records = sim::GeneratedTemplates(kMain, 25);
    const std::string first = std::to_string(kMain) + "_" + std::to_string(Get32(records, 0)) +
                              "_" + std::to_string(Get16(records, 4)) + "_" +
                              std::to_string(records[8]) + ".dat";
    EXPECT_EQ(r.err,
              "Cannot write " + (missing / first).string() + ": No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ImageNetTest, GetAcAssemblesPartsThreeTwoOneAtTheirOffsets) {
    // Without --folder: the current directory, not the filesystem root.
    const auto r = Image({"get-ac", std::to_string(kMain)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string name = std::to_string(kMain) + "_acInfo.config";
    EXPECT_FALSE(std::filesystem::exists("/" + name));
    Bytes expected(80396, 0);
    const std::size_t countAt[] = {0, 29700, 39432};
    const std::uint32_t counts[] = {11, 22, 33};
    const std::size_t sizes[] = {29696, 1000, 40960};
    for (unsigned part = 1; part <= 3; ++part) {
        test::Put32(expected, countAt[part - 1], counts[part - 1]);
        const Bytes bytes = sim::AccessControlBytes(kMain, part, sizes[part - 1]);
        std::copy(bytes.begin(), bytes.end(), expected.begin() + countAt[part - 1] + 4);
    }
    EXPECT_EQ(test::ReadBytes(out / name), expected);
}

TEST_F(ImageNetTest, IdentifyAndTheRs485TestReachTheSlave) {
    const Bytes probe = test::Pattern(200, 9, 7); // shorter than a template: zeros follow
    test::WriteBytes(out / "probe.dat", probe);
    auto r = Image({"identify", std::to_string(kSlave), "probe.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each says what it did: a line, or with --json a document.
    EXPECT_EQ(r.out, "Device " + std::to_string(kSlave) + " took the template probe.dat.\n");
    r = Image({"set-485-test", std::to_string(kSlave), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto done = nlohmann::json::parse(r.out);
    EXPECT_EQ(done["deviceId"], kSlave);
    EXPECT_EQ(done["action"], "set-485-test");
    EXPECT_EQ(done["result"], 0);

    Bytes identified(384, 0);
    std::copy(probe.begin(), probe.end(), identified.begin());
    EXPECT_TRUE(test::WaitUntil([&] { return StoredHex(kSlave, "identified") == identified; },
                                std::chrono::seconds(5)));
    Bytes record(64, 0);
    test::Put32(record, 0, 115200);
    test::Put32(record, 4, 5);
    test::Put32(record, 20, 2048);
    const std::uint8_t address[] = {192, 168, 10, 102};
    std::copy(std::begin(address), std::end(address), record.begin() + 24);
    EXPECT_EQ(StoredHex(kSlave, "rs485Test"), record);
    EXPECT_TRUE(StoredHex(kMain, "rs485Test").empty()); // the parent only carried it
}

TEST_F(ImageNetTest, TraceStoresEachResultAndEndsWithTraceModeOff) {
    const auto r = Image({"trace", std::to_string(kMain), "--folder", ".", "--seconds", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(TraceModeOn(kMain));
    const auto seen = ExpectTraceFiles(kMain);
    // Result 2 has two match entries, result 4 none: its bitmap follows the template at once.
    EXPECT_TRUE(seen.count(2)) << "no result with N = 2";
    EXPECT_TRUE(seen.count(4)) << "no result with N = 0";
    // One line on stdout per stored result.
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), seen.size());
    EXPECT_NE(r.out.find(std::to_string(kMain) + "_2000_"), std::string::npos) << r.out;
}

TEST_F(ImageNetTest, CtrlCStopsTheTraceAndTurnsTraceModeOff) {
    std::vector<std::string> args = {"--devices",           devices,    "image",     "trace",
                                     std::to_string(kMain), "--folder", out.string()};
    auto running = StartRun(args);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            for (const auto& name : OutNames())
                if (name.find(".trace") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(30)));
    EXPECT_TRUE(TraceModeOn(kMain));
    ::kill(running->Pid(), SIGINT);
    const auto r = running->Finish(std::chrono::seconds(30));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Stopping the trace"), std::string::npos) << r.err;
    EXPECT_FALSE(TraceModeOn(kMain));
    EXPECT_FALSE(ExpectTraceFiles(kMain).empty());
}

TEST_F(ImageNetTest, HostileRepliesAndMissingParentsFailCleanlyWithoutFiles) {
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    const Row rows[] = {
        {{"scan", std::to_string(kBigImage), "--out", "big.bmp"},
         "Cannot capture the fingerprint image: -118 ("},
        {{"dump", std::to_string(kTooMany)}, "Cannot capture the fingerprint image: -118 ("},
        {{"get-ac", std::to_string(kBigPart)}, "Cannot get the AC config: -118 ("},
        {{"trace", std::to_string(kShortTrace), "--seconds", "1"},
         "A trace result was refused: -116"},
        // The trace ends by itself, turning trace mode off over a new connection.
        {{"trace", std::to_string(kClosing), "--seconds", "600"},
         "The device closed the trace connection."},
        {{"dump", std::to_string(kOrphan)}, "Cannot find the parent device: 999\n"},
        {{"set-485-test", std::to_string(kOrphan)}, "Cannot find the parent device: 999\n"},
        {{"scan", std::to_string(kOrphanHigh)}, "Cannot find the parent device: 3000000001\n"},
        {{"set-485-test", std::to_string(kOrphanHigh)},
         "Cannot find the parent device: -1294967295\n"},
        {{"get-ac", "12345"}, "Device 12345 is not listed.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const auto r = Image(row.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_TRUE(OutNames().empty());
    }
    EXPECT_FALSE(TraceModeOn(kShortTrace));
    EXPECT_FALSE(TraceModeOn(kClosing));
    // Nothing next to the folder either.
    std::set<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
        beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"out", "site.devinfo"}));
}

TEST_F(ImageNetTest, BadUsageIsExitTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {},
             {"scan"},
             {"paint", std::to_string(kMain)},
             {"scan", "x"},
             {"identify", std::to_string(kMain)},
             {"dump", std::to_string(kMain), "--out", "a"},
             {"trace", std::to_string(kMain), "--seconds", "0"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(Image(args).status, 2);
    }
}

} // namespace
} // namespace orvane

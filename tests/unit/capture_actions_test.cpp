// The capture-image actions against a scripted loopback terminal: how a device is reached (an
// RS485 slave through its parent, with its own ID), the messages of each failure, the files
// written byte for byte, and replies larger than their room refused without writing anything.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "support/recording_host.h"
#include "core/result_codes.h"
#include "diagnostics/capture_actions.h"
#include "link/tcp/command_codes.h"
#include "support/bytes.h"
#include "support/fake_terminal.h"
#include "support/temp_folder.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"

namespace orvane {
namespace {

using test::Bytes;
using test::Get32;
using test::Join;
using test::Reply;
using test::SendBytes;
using test::Short;
using test::Step;

// Runs the capture-image actions against a fake terminal that plays a script: read a request of
// kRequest bytes, send a prepared reply, and so on. Each fake is built before Context(), which
// needs its port to list the device and point the action at it. An action returns a result code,
// shows its messages on the recording host and writes into the temporary folder. The tests then
// compare all of these, and the requests the fake received, with values worked out by hand.
constexpr std::size_t kRequest = 40;
// The main device's ID, 537198657 in decimal. It is also the parent ID of the slave test and the
// prefix of the file names that dumps and access-control reads produce.
constexpr std::uint32_t kId = 0x20050041;

// Fixes the last argument at 11, so that a test picks only length and seed. Parts or records used
// together get different seeds, to make a mix-up visible.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
    return test::Pattern(n, seed, 11);
}

// A terminal on loopback, listed with its port, and what the actions showed and wrote.
class CaptureActionsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the settings then hold for all its tests.
    static void SetUpTestSuite() { test::InstallTestLinkSettings(); }

    // The context for device `id` (a main device on `port`) in the test's folder.
    DiagnosticsContext Context(std::uint16_t port, std::uint32_t id = kId) {
        DeviceInfo main;
        main.deviceId = id;
        main.ipAddress = inet_addr("127.0.0.1");
        main.port = port;
        // Tests with rows call this once per row, with the same ID and a new port. The context
        // therefore carries its own copy of the device, with the port of the current fake.
        list.AddDevice(main);
        DiagnosticsContext c;
        c.list = &list;
        c.device = main;
        c.localAddress = "127.0.0.1";
        c.folder = folder.Path();
        c.host = &host;
        return c;
    }

    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(e.path().filename().string());
        // directory_iterator gives entries in no specified order; sorting lets tests compare the
        // names with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // GoogleTest builds a new fixture for each test, so these start fresh there, but the rows
    // inside one test share them. The context points to the list and the host, so it must not
    // outlive the fixture.
    CDeviceList list;
    RecordingHost host;
    test::TempFolder folder;
};

TEST_F(CaptureActionsTest, ASlaveIsReachedThroughItsParentWithItsOwnId) {
    constexpr std::uint32_t kSlave = 3000000000u; // above 2^31: "%u" and "%d" differ
    // The 485 test takes two exchanges: an announcement and its answer, then a message with 64
    // bytes of data and its answer.
    test::FakeTerminal fake({test::ReadBytes(kRequest), SendBytes(Short(kCmdSetRs485Test, 0, 0)),
                             test::ReadBytes(test::RequestSize(64)),
                             SendBytes(Short(kCmdSetRs485Test, 0, 0))});
    DiagnosticsContext c = Context(fake.Port());
    DeviceInfo slave;
    slave.parentId = kId;
    slave.deviceId = kSlave;
    slave.ipAddress = inet_addr("198.18.9.9"); // never used: the parent's address is
    slave.port = 1;
    // Slot 0 is the one Context() filled for kId, so the slave's parentId leads back to it. The
    // slave is stored by hand, so slaveCount has to be set along with it.
    list.Slots()[0].slaves[0] = slave;
    list.Slots()[0].slaveCount = 1;
    c.device = slave;

    ASSERT_EQ(SetRs485Test(c), kLinkOk);
    const auto requests = test::DecodeRequests(fake.Received());
    ASSERT_EQ(requests.size(), 2u);
    // Both messages must carry the slave's ID although the connection goes to the parent, or the
    // parent would be taken as the target.
    for (const auto& r : requests)
        EXPECT_EQ(r.deviceId, kSlave);
    EXPECT_TRUE(host.Transcript().empty());
}

TEST_F(CaptureActionsTest, AMissingParentOrPortIsShownAndNothingIsSent) {
    // No terminal listens here: the parent lookup fails before the port matters.
    DiagnosticsContext c = Context(0);
    c.device.parentId = 3000000000u; // not listed
    c.device.deviceId = 77;
    // The same 32 bits print in two ways: 3000000000 - 4294967296 = -1294967296 when read as
    // signed.
    EXPECT_EQ(SetRs485Test(c), kErrParentNotListed);
    EXPECT_EQ(ScanImage(c, folder / "x.bmp").result, kErrParentNotListed);
    EXPECT_EQ(DumpTemplateFiles(c).result, kErrParentNotListed);
    EXPECT_EQ(GetAccessControlFile(c).result, kErrParentNotListed);
    // Set 485 Test shows the ID signed, the others unsigned.
    EXPECT_EQ(host.Transcript(),
              (std::vector<std::string>{"message: Cannot find the parent device: -1294967296",
                                        "message: Cannot find the parent device: 3000000000",
                                        "message: Cannot find the parent device: 3000000000",
                                        "message: Cannot find the parent device: 3000000000"}));

    // A port not read yet (-1) is no connection.
    DiagnosticsContext unread = Context(0, 78);
    // Changes only the context's copy; the listed device keeps port 0. The failure therefore shows
    // that a main device is reached through the copy.
    unread.device.port = -1;
    EXPECT_EQ(GetAccessControlFile(unread).result, kErrConnect);
    EXPECT_EQ(host.Transcript().back(), "message: Cannot connect to the device: -112");
    EXPECT_TRUE(FolderNames().empty());
}

TEST_F(CaptureActionsTest, ScanWritesTheImageAsReceived) {
    const Bytes image = Pattern(10000, 1);
    test::FakeTerminal fake(
        {test::ReadBytes(kRequest), SendBytes(Reply(kCmdScanImage, 0, 0, image, 4096))});
    const auto outcome = ScanImage(Context(fake.Port()), folder / "scan.bmp");
    ASSERT_EQ(outcome.result, kLinkOk);
    // The file holds the reply's data alone, with nothing added before or after it.
    EXPECT_EQ(test::ReadBytes(folder / "scan.bmp"), image);
    const auto requests = test::DecodeRequests(fake.Received());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, kCmdScanImage);
    EXPECT_EQ(requests[0].param, 1);
    EXPECT_EQ(requests[0].deviceId, kId);
}

TEST_F(CaptureActionsTest, RepliesLargerThanTheirRoomAreRefusedAndWriteNothing) {
    struct Row {
        const char* what;
        Bytes replies;
        // A std::function, because some rows need a lambda that captures the fixture to name a
        // file in its folder.
        std::function<int(const DiagnosticsContext&)> action;
        std::string message;
    };
    const Bytes record = Pattern(TemplateRecord::kSize, 5);
    // Each row breaks its limit by the smallest step: 307201 bytes for a room of 307200, two
    // records after one was announced, and one byte too many for part 3. Index 2 is part 3, which
    // is asked for first, so one reply is enough to reach the check.
    const Row rows[] = {
        {"image over 307200 bytes", Reply(kCmdScanImage, 0, 0, Pattern(307201, 2)),
         [this](const DiagnosticsContext& c) { return ScanImage(c, folder / "scan.bmp").result; },
         "message: Cannot capture the fingerprint image: -118"},
        {"dump with more records than announced",
         Join({Short(kCmdDumpTemplates, 0, 1),
               Reply(kCmdDumpTemplates, 0, 2, Join({record, record}))}),
         [](const DiagnosticsContext& c) { return DumpTemplateFiles(c).result; },
         "message: Cannot capture the fingerprint image: -118"},
        {"access-control part longer than its room",
         Reply(kCmdReadAccessControl, 0, 9, Pattern(AccessControlSet::kPartSize[2] + 1, 3)),
         [](const DiagnosticsContext& c) { return GetAccessControlFile(c).result; },
         "message: Cannot get the AC config: -118"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::FakeTerminal fake({test::ReadBytes(kRequest), SendBytes(row.replies)});
        EXPECT_EQ(row.action(Context(fake.Port())), kErrReplyTooLong);
        ASSERT_FALSE(host.Transcript().empty());
        // The host keeps the messages of earlier rows, so only the last one belongs to this row.
        EXPECT_EQ(host.Transcript().back(), row.message);
        // The folder is shared by the rows too, so a file left by any row fails the check.
        EXPECT_TRUE(FolderNames().empty());
    }
}

TEST_F(CaptureActionsTest, DumpWritesOneFilePerTemplate) {
    // Builds a record as the terminal sends it: user at byte 0 (32 bits), finger at 4 (16 bits),
    // number at 8, template data from 12. User 7, finger 3, number 1 must end up in a file ending
    // in "_7_3_1.dat".
    auto record = [](std::uint32_t user, std::uint16_t finger, std::uint8_t number,
                     std::uint8_t seed) {
        Bytes r(TemplateRecord::kSize, 0xEE); // bytes 6, 7, 9..11 are not interpreted
        test::Put32(r, 0, user);
        test::Put16(r, 4, finger);
        r[8] = number;
        const Bytes data = Pattern(kTemplateDataSize, seed);
        std::copy(data.begin(), data.end(), r.begin() + 12);
        return r;
    };
    // User 4000000000 is above 2^31, so a file name printed as signed would come out negative.
    const Bytes a = record(7, 3, 1, 1), b = record(4000000000u, 9, 0, 2), d = record(8, 0, 2, 3);
    // One request brings the whole dump: an announcement of 3 records, then batches of 2 and 1.
    // The action has to go on reading until the batches add up to the announced count.
    test::FakeTerminal fake(
        {test::ReadBytes(kRequest), SendBytes(Join({Short(kCmdDumpTemplates, 0, 3),
                                                    Reply(kCmdDumpTemplates, 0, 2, Join({a, b})),
                                                    Reply(kCmdDumpTemplates, 0, 1, d)}))});
    const auto outcome = DumpTemplateFiles(Context(fake.Port()));
    ASSERT_EQ(outcome.result, kLinkOk);
    EXPECT_EQ(outcome.files.written.size(), 3u);
    const std::string id = std::to_string(kId);
    // Names sort as text, so user 4000000000 comes before user 7.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{id + "_4000000000_9_0.dat",
                                                       id + "_7_3_1.dat", id + "_8_0_2.dat"}));
    // Only the bytes from 12 on are written; the user, finger and number survive in the name
    // alone.
    EXPECT_EQ(test::ReadBytes(folder / (id + "_7_3_1.dat")), Bytes(a.begin() + 12, a.end()));
    EXPECT_EQ(test::ReadBytes(folder / (id + "_4000000000_9_0.dat")),
              Bytes(b.begin() + 12, b.end()));
    EXPECT_EQ(test::ReadBytes(folder / (id + "_8_0_2.dat")), Bytes(d.begin() + 12, d.end()));
}

TEST_F(CaptureActionsTest, GetAcPutsEachPartAtItsOffset) {
    // Parts 1 and 3 fill their room exactly, while part 2 is short, to show that the next part
    // does not move up.
    const Bytes p3 = Pattern(40960, 3), p2 = Pattern(1000, 2), p1 = Pattern(29696, 1);
    // Parts are asked for from 3 down to 1, the reverse of their order in the file. The counts 33,
    // 22 and 11 differ so that a count stored with the wrong part would show.
    test::FakeTerminal fake(
        {test::ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 33, p3)),
         test::ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 22, p2)),
         test::ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 0, 11, p1))});
    ASSERT_EQ(GetAccessControlFile(Context(fake.Port())).result, kLinkOk);
    const Bytes file = test::ReadBytes(folder / (std::to_string(kId) + "_acInfo.config"));
    ASSERT_EQ(file.size(), 80396u);
    // Laid out by hand: count, then the part, for parts 1, 2 and 3.
    Bytes expected(80396, 0);
    test::Put32(expected, 0, 11);
    std::copy(p1.begin(), p1.end(), expected.begin() + 4);
    // Part 1 ends at 4 + 29696 = 29700. Part 2 has 39432 - 29704 = 9728 bytes of room, of which
    // 1000 are used and 8728 stay zero. Part 3 ends at 39436 + 40960 = 80396, the file size.
    test::Put32(expected, 29700, 22);
    std::copy(p2.begin(), p2.end(), expected.begin() + 29704); // the rest of part 2 stays zero
    test::Put32(expected, 39432, 33);
    std::copy(p3.begin(), p3.end(), expected.begin() + 39436);
    EXPECT_EQ(file, expected);
    const auto requests = test::DecodeRequests(fake.Received());
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].param, 3);
    EXPECT_EQ(requests[1].param, 2);
    EXPECT_EQ(requests[2].param, 1);
}

TEST_F(CaptureActionsTest, IdentifySendsUpTo384BytesOfTheFileAndZeros) {
    const Bytes shortFile = Pattern(100, 4);
    test::WriteBytes(folder / "t.dat", shortFile);
    // The script sends nothing after the template data, so the action must report success without
    // a second answer.
    test::FakeTerminal fake({test::ReadBytes(kRequest), SendBytes(Short(kCmdIdentify, 0, 0)),
                             test::ReadBytes(test::RequestSize(kTemplateDataSize))});
    ASSERT_EQ(IdentifyTemplateFile(Context(fake.Port()), folder / "t.dat"), kLinkOk);
    const auto messages = test::DecodeRequestMessages(fake.Received());
    ASSERT_EQ(messages.size(), 2u);
    Bytes expected(kTemplateDataSize, 0);
    std::copy(shortFile.begin(), shortFile.end(), expected.begin());
    EXPECT_EQ(messages[1].payload, expected);
    // The announced length is the full 384, not the file's 100 bytes; the remaining 284 are sent
    // as zeros.
    EXPECT_EQ(messages[1].value, kTemplateDataSize);

    // A file that cannot be read stops before any connection, without a message.
    EXPECT_EQ(IdentifyTemplateFile(Context(1), folder / "none.dat"), kFileCannotOpen);
    // Covers both calls above: neither the success nor the unreadable file shows a message.
    EXPECT_TRUE(host.Transcript().empty());
}

TEST_F(CaptureActionsTest, RefusalsShowTheirMessages) {
    struct Row {
        const char* what;
        std::vector<Step> script;
        std::function<int(const DiagnosticsContext&)> action;
        int result;
        std::string message;
    };
    // The replies carry 3, 1 and 2 where successful ones carry 0. The action turns each of them
    // into kErrStatus, so the message shows -111 and not the terminal's own number.
    const Row rows[] = {
        {"scan refused",
         {test::ReadBytes(kRequest), SendBytes(Reply(kCmdScanImage, 3, 0, {}))},
         [this](const DiagnosticsContext& c) { return ScanImage(c, folder / "s.bmp").result; },
         kErrStatus,
         "message: Cannot capture the fingerprint image: -111"},
        {"485 test announcement refused",
         {test::ReadBytes(kRequest), SendBytes(Short(kCmdSetRs485Test, 1, 0))},
         [](const DiagnosticsContext& c) { return SetRs485Test(c); },
         kErrStatus,
         "message: Cannot set the 485 test config: -111"},
        {"access-control part refused",
         {test::ReadBytes(kRequest), SendBytes(Reply(kCmdReadAccessControl, 2, 0, {}))},
         [](const DiagnosticsContext& c) { return GetAccessControlFile(c).result; },
         kErrStatus,
         "message: Cannot get the AC config: -111"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::FakeTerminal fake(row.script);
        EXPECT_EQ(row.action(Context(fake.Port())), row.result);
        ASSERT_FALSE(host.Transcript().empty());
        EXPECT_EQ(host.Transcript().back(), row.message);
        // A refused scan must not even leave an empty image file behind.
        EXPECT_TRUE(FolderNames().empty());
    }
}

TEST_F(CaptureActionsTest, SaveImageCopiesTheScannedFile) {
    // Three full blocks and a last one of 123 bytes, so the copy has to loop and to write a
    // partial block at its true length.
    const Bytes image = Pattern(3 * kImageCopyBlock + 123, 6);
    test::WriteBytes(folder / "scan.bmp", image);
    EXPECT_EQ(SaveImageCopy(folder / "scan.bmp", folder / "saved.bmp"), kLinkOk);
    EXPECT_EQ(test::ReadBytes(folder / "saved.bmp"), image);
    // Before any scan the chosen file is left empty.
    EXPECT_EQ(SaveImageCopy(folder / "none.bmp", folder / "empty.bmp"), kFileCannotOpen);
    // Checked first because file_size throws when the file is missing.
    ASSERT_TRUE(std::filesystem::exists(folder / "empty.bmp"));
    EXPECT_EQ(std::filesystem::file_size(folder / "empty.bmp"), 0u);
}

TEST_F(CaptureActionsTest, ReadAcTakesUpTo80396BytesIntoAZeroFilledRecord) {
    std::vector<std::uint8_t> record;
    test::WriteBytes(folder / "short.config", Pattern(10, 1));
    ASSERT_EQ(ReadAccessControlFile(folder / "short.config", record), kLinkOk);
    // The record has its full size whatever the file's length: 10 bytes from the file, then 80386
    // zeros.
    Bytes expected(80396, 0);
    const Bytes head = Pattern(10, 1);
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(record, expected);

    const Bytes longer = Pattern(90000, 2);
    test::WriteBytes(folder / "long.config", longer);
    // The same record is used again, so the old content has to be replaced. Of the 90000 bytes the
    // last 9604 are ignored, and the result is still kLinkOk.
    ASSERT_EQ(ReadAccessControlFile(folder / "long.config", record), kLinkOk);
    EXPECT_EQ(record, Bytes(longer.begin(), longer.begin() + 80396));

    // A failed read does not keep the previous record: it comes back at full size and zeroed, so a
    // caller must check the result before using it.
    EXPECT_EQ(ReadAccessControlFile(folder / "none.config", record), kFileCannotOpen);
    EXPECT_EQ(record, Bytes(80396, 0));
}

} // namespace
} // namespace orvane

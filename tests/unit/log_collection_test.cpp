// Collecting several terminals' logs into an archive, against scripted loopback terminals: a
// read that fails half-way adds nothing, the others are archived, each outcome says why.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>

#include "archive/log_collection.h"
#include "archive/sqlite_connection.h"
#include "core/result_codes.h"
#include "link/tcp/command_codes.h"
#include "support/fake_terminal.h"
#include "support/temp_folder.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"

namespace orvane {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::Reply;
using test::SendBytes;
using test::Short;

// A request without payload is a 32-byte header and an 8-byte trailer. Each script reads exactly
// this much before it replies, which keeps requests and replies in step.
constexpr std::size_t kRequest = 40;
constexpr std::uint32_t kWhole = 300;
constexpr std::uint32_t kCut = 301;

// Makes a list entry that leads to a fake terminal on loopback. inet_addr gives the address in
// network byte order, which is how ipAddress is filled here.
DeviceSlot Terminal(std::uint32_t id, std::uint16_t port) {
    DeviceSlot slot;
    slot.inUse = 1;
    slot.mainInfo.deviceId = id;
    slot.mainInfo.deviceType = 1;
    slot.mainInfo.ipAddress = inet_addr("127.0.0.1");
    slot.mainInfo.port = port;
    return slot;
}

// Each test gets its own folder, archive and list. folder is declared before archive so that the
// archive, whose database file lies in that folder, is destroyed first.
class LogCollectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallTestLinkSettings(); }
    void SetUp() override {
        ASSERT_TRUE(OpenLogArchive((folder / "a.sqlite").string(), archive).Ok());
    }
    // The empty filter counts the records of all terminals together.
    std::uint64_t Archived() {
        std::uint64_t count = 0;
        EXPECT_TRUE(archive->CountRows({}, count).Ok());
        return count;
    }

    test::TempFolder folder;
    std::unique_ptr<LogArchive> archive;
    CDeviceList list;
};

TEST_F(LogCollectionTest, AReadThatFailsHalfWayAddsNothingAndTheOthersAreKept) {
    // Four records of 16 bytes. first(n) cuts off the first n whole ones, so first(2) is 32 bytes.
    const Bytes records = test::Pattern(4 * 16, 3, 11);
    const auto first = [&](std::size_t n) {
        return Bytes(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(n * 16));
    };
    test::FakeTerminal whole({ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 3)),
                              ReadBytes(kRequest),
                              SendBytes(Reply(kCmdReadEvents16, 0, 3, first(3)))});
    // Two of four records, then the terminal refuses the next batch.
    test::FakeTerminal cut({ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 4)),
                            ReadBytes(kRequest), SendBytes(Reply(kCmdReadEvents16, 0, 2, first(2))),
                            ReadBytes(kRequest), SendBytes(Reply(kCmdReadEvents16, 1, 0, {}))});
    std::vector<DeviceSlot> slots{Terminal(kWhole, whole.Port()), Terminal(kCut, cut.Port())};
    list.ReplaceAll(slots);

    // The order differs from that of the list and 999 is not listed at all. The outcomes are
    // expected in the order of these IDs, whatever order the reads end in.
    const std::uint32_t ids[] = {kCut, 999, kWhole};
    std::vector<std::uint32_t> started;
    CollectProgress progress;
    progress.started = [&](std::uint32_t id) { started.push_back(id); };
    const auto outcomes = CollectLogs(
        list, ids, *archive, "127.0.0.1", 8, [] { return false; }, progress);

    // The checks below index the outcomes, so a wrong size has to stop the test.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].deviceId, kCut);
    EXPECT_EQ(outcomes[0].result, kErrLogStatus);
    EXPECT_EQ(outcomes[0].failure,
              "Cannot read log records! -400 (" + std::string(ResultText(kErrLogStatus)) + ")");
    EXPECT_EQ(outcomes[1].result, kDeviceNotListed);
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(outcomes[1].failure.rfind("Cannot get the device info! -201 (", 0), 0u);
    EXPECT_EQ(outcomes[2].result, 0);
    EXPECT_EQ(outcomes[2].counts.read, 3u);
    EXPECT_EQ(outcomes[2].counts.added, 3u);
    // Three calls for three IDs: started also runs for 999, which has no terminal to read.
    EXPECT_EQ(started.size(), 3u);

    // Only the three records of the whole read. The two that arrived from the other terminal
    // before its refusal are not stored.
    EXPECT_EQ(Archived(), 3u);
    std::vector<TerminalSummary> terminals;
    ASSERT_TRUE(archive->Summaries(terminals).Ok());
    // The failed terminal leaves no summary either, not even one with zero records.
    ASSERT_EQ(terminals.size(), 1u);
    EXPECT_EQ(terminals[0].terminal.deviceId, kWhole);
    EXPECT_EQ(terminals[0].terminal.address, "127.0.0.1:" + std::to_string(whole.Port()));
}

TEST_F(LogCollectionTest, AReadTheArchiveRefusesIsReportedAndTheOthersAreKept) {
    // Three terminals read one after another while their reads are merged: the store refuses
    // the second terminal's records.
    archive::OpenSqlite((folder / "a.sqlite").string())
        ->Run("CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.terminal_id = 302 "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Held by pointer so that the fakes stay where they are while the vector grows.
    std::vector<std::unique_ptr<test::FakeTerminal>> terminals;
    std::vector<DeviceSlot> slots;
    for (std::uint32_t n = 0; n < 3; ++n) {
        const Bytes records = test::Pattern(3 * 16, static_cast<std::uint8_t>(n * 50), 7);
        terminals.push_back(std::make_unique<test::FakeTerminal>(std::vector<test::Step>{
            ReadBytes(kRequest), SendBytes(Short(kCmdEventCount, 0, 3)), ReadBytes(kRequest),
            SendBytes(Reply(kCmdReadEvents16, 0, 3, records))}));
        // The IDs run from 301 to 303. The middle one has to match the 302 in the trigger.
        slots.push_back(Terminal(301 + n, terminals.back()->Port()));
    }
    list.ReplaceAll(slots);

    const std::uint32_t ids[] = {301, 302, 303};
    std::vector<std::uint32_t> finished;
    CollectProgress progress;
    // finished may come in another order than the IDs, so what it collects is sorted before it is
    // compared.
    progress.finished = [&](const CollectOutcome& o) { finished.push_back(o.deviceId); };
    const auto outcomes = CollectLogs(
        list, ids, *archive, "127.0.0.1", 1, [] { return false; }, progress);

    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].result, 0);
    EXPECT_EQ(outcomes[0].counts.added, 3u);
    // This terminal was read in full and only storing failed, hence a result of its own instead of
    // a link error. The failure text has to carry the store's message, here the word given to
    // RAISE.
    EXPECT_EQ(outcomes[1].result, kCollectNotArchived);
    EXPECT_NE(outcomes[1].failure.find("refused"), std::string::npos) << outcomes[1].failure;
    EXPECT_EQ(outcomes[1].counts.added, 0u);
    EXPECT_EQ(outcomes[2].result, 0);
    EXPECT_EQ(outcomes[2].counts.added, 3u);
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<std::uint32_t>{301, 302, 303}));
    // 3 + 0 + 3: the refusal undoes neither the terminal stored before it nor the one after it.
    EXPECT_EQ(Archived(), 6u);
    // The records are released from the list for the refused terminal too, so a failed store does
    // not leave them in memory.
    for (const std::uint32_t id : ids)
        EXPECT_TRUE(list.FindDevice(id)->logRecords.empty()) << id; // let go once read
}

TEST_F(LogCollectionTest, AStoppedCollectionStartsNoRead) {
    // With no steps in its script, this terminal expects no request at all.
    test::FakeTerminal idle({});
    std::vector<DeviceSlot> slots{Terminal(kWhole, idle.Port())};
    list.ReplaceAll(slots);
    const std::uint32_t ids[] = {kWhole};
    // The stop check answers true from the first call, so the collection is stopped before any
    // read begins. The listed terminal still gets an outcome, kCollectNotRead, which tells it
    // apart from one that was tried and failed.
    const auto outcomes = CollectLogs(list, ids, *archive, "127.0.0.1", 8, [] { return true; });
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, kCollectNotRead);
    EXPECT_TRUE(idle.Received().empty());
    EXPECT_EQ(Archived(), 0u);
}

} // namespace
} // namespace orvane

// Adding a device by address against a scripted loopback terminal: the identity, the blocks
// each family is asked for, the fields taken from hand-laid blocks, and what a failure at each
// step leaves in the list.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <optional>

#include "core/result_codes.h"
#include "link/tcp/command_codes.h"
#include "registry/add_device.h"
#include "support/device_fixtures.h"
#include "support/fake_terminal.h"
#include "support/family_blocks.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"
#include "support/virtual_clock.h"

namespace orvane {
namespace {

using namespace test;

// Runs AddDeviceByAddress end to end: Add plays a scripted terminal that reads a request and sends
// an answer in turn, then hands back the result, a copy of the filled record and the requests
// decoded from the received bytes. The parameterised rows pair the answers for one device type
// with the blocks that must be asked for and the Details that must end up in the record. The
// fixtures install the link settings once per suite, before a test talks to a terminal. The
// failure tests cover a refused, silent or unreachable device and a full list, and the last one
// adds a device that already has a row.
constexpr std::uint32_t kId = 0x20010203;

// inet_addr gives the address in network byte order, which is how the records hold theirs, so
// expected texts and record fields compare directly as numbers.
std::uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// A terminal's answer to a block request: the block, or a refusal.
struct BlockAnswer {
    Bytes block;
    // Goes out as the status of the reply: 0 delivers the block, any other value stands for a
    // refusal.
    std::uint16_t status = 0;
};

BlockAnswer Block(const Bytes& payload) {
    return {payload, 0};
}

BlockAnswer Refused() {
    return {{}, 5};
}

// resize keeps the first `size` bytes. A size above the block's length would append zeros instead,
// so it has to be smaller to give a short block.
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

struct AddRun {
    int result = 0;
    // Empty when no slot was handed back. Together with a result of 0 that means the list had no
    // room.
    std::optional<DeviceInfo> added;
    int slotsInUse = 0;
    std::vector<DecodedRequest> requests;
    std::uint16_t port = 0;
};

// Adds the device behind a terminal that answers the identity with `identity` and the block
// requests, one after another, with `blocks`.
AddRun Add(const Bytes& identity, const std::vector<BlockAnswer>& blocks, CDeviceList& list) {
    // The requests in this exchange carry no payload, so the terminal waits for the same fixed
    // size before each answer. The answers must stand in the order in which the client asks:
    // identity first, then one pair of steps per block.
    std::vector<Step> script = {ReadBytes(kRequestSize), SendBytes(identity)};
    for (const BlockAnswer& answer : blocks) {
        script.push_back(ReadBytes(kRequestSize));
        script.push_back(SendBytes(Reply(kCmdReadBlock, answer.status, 0, answer.block)));
    }
    FakeTerminal fake(std::move(script));
    AddRun run;
    run.port = fake.Port();
    DeviceSlot* slot = nullptr;
    run.result = AddDeviceByAddress(list, "127.0.0.1", Ip("127.0.0.1"), fake.Port(), &slot);
    if (slot)
        run.added = slot->mainInfo;
    for (const auto& s : list.Slots())
        run.slotsInUse += s.inUse;
    run.requests = DecodeRequests(fake.Received());
    return run;
}

// The reply carries the ID and the type even when `status` refuses it, so a refusal also shows
// that neither is taken from a refused answer.
Bytes Identity(std::int32_t type, std::uint16_t status = 0) {
    return Short(kCmdIdentity, status, kId, static_cast<std::uint32_t>(type));
}

// The fields a read gives; `port` 0 stands for the port the device was reached at.
struct Details {
    std::string mac, model, firmware;
    std::int32_t port = 0;
    // -1 stands for a setting that no block has supplied. timeSync has no such mark: its unread
    // value is 0, the same as off.
    std::int32_t dhcp = -1;
    const char* mask = "0.0.0.0";
    const char* gateway = "0.0.0.0";
    std::int32_t serverMode = -1;
    const char* server = "0.0.0.0";
    std::int32_t serverPort = -1;
    std::int32_t timeSync = 0;
    std::int32_t rs485Mode = -1;
};

void ExpectDetails(const DeviceInfo& d, const Details& e, std::uint16_t reachedAt) {
    EXPECT_EQ(TextOf(d.macText), e.mac);
    EXPECT_EQ(TextOf(d.modelText), e.model);
    EXPECT_EQ(TextOf(d.firmwareText), e.firmware);
    // For family A the block supplies 4370, which replaces the port in the record. The family B
    // and C details leave 0 here, so the record must still hold the port the device was reached
    // at.
    EXPECT_EQ(d.port, e.port == 0 ? reachedAt : e.port);
    EXPECT_EQ(d.dhcp, e.dhcp);
    EXPECT_EQ(d.subnetMask, Ip(e.mask));
    EXPECT_EQ(d.gateway, Ip(e.gateway));
    EXPECT_EQ(d.serverMode, e.serverMode);
    EXPECT_EQ(d.serverIp, Ip(e.server));
    EXPECT_EQ(d.serverPort, e.serverPort);
    EXPECT_EQ(d.timeSync, e.timeSync);
    EXPECT_EQ(d.rs485Mode, e.rs485Mode);
}

// Addresses are given as text for this family, while FamilyBC gives them as four bytes. No RS485
// mode is set, because family A keeps it in a separate block, 101 or 116.
BlockSettings FamilyA() {
    BlockSettings s;
    s.dhcp = 0;
    s.port = 4370;
    s.gateway = "198.19.5.254";
    s.mask = "255.255.255.0";
    s.server = "198.19.5.1";
    s.serverMode = 1;
    s.serverPort = 7005;
    s.timeSync = 1;
    return s;
}

BlockSettings FamilyBC() {
    BlockSettings s;
    s.dhcp = 1;
    s.gatewayValue = {198, 18, 0, 254};
    s.maskValue = {255, 255, 0, 0};
    s.serverValue = {198, 18, 0, 1};
    s.serverPort = 7006;
    s.serverMode = 1;
    s.timeSync = 0;
    s.rs485Mode = 5;
    return s;
}

// The closing -1 is the RS485 mode as it stands after blocks 65 and 16. Rows whose RS485 block is
// answered replace it through WithRs485.
const Details kFamilyADetails{"02:4f:56:01:02:03",
                              "Door Controller 4",
                              "1.7.0",
                              4370,
                              0,
                              "255.255.255.0",
                              "198.19.5.254",
                              1,
                              "198.19.5.1",
                              7005,
                              1,
                              -1};
const Details kFamilyBCDetails{"02:4f:56:20:01:03",
                               "FP Reader 300",
                               "3.2.1",
                               0,
                               1,
                               "255.255.0.0",
                               "198.18.0.254",
                               1,
                               "198.18.0.1",
                               7006,
                               0,
                               5};

Details WithRs485(Details d, std::int32_t mode) {
    d.rs485Mode = mode;
    return d;
}

const Bytes kInfo65 = InfoBlock65Bytes("02:4f:56:01:02:03", "Door Controller 4", "1.7.0");
// Takes the MAC as six bytes where block 65 takes it as text, so these rows also check the
// conversion to "02:4f:56:20:01:03". The same bytes answer block 113 for family C.
const Bytes kInfo81 =
    InfoBlock81Bytes({0x02, 0x4f, 0x56, 0x20, 0x01, 0x03}, "3.2.1", "FP Reader 300");

struct AddCase {
    const char* name;
    std::int32_t type;
    std::vector<BlockAnswer> blocks;
    // Has one entry for each entry of `blocks`, a refused one included. After a refused
    // information block nothing more is asked, so that row lists 81 alone.
    std::vector<std::uint16_t> asked; // the blocks requested, in order
    Details details;
};

class AddDeviceByAddressTest : public ::testing::TestWithParam<AddCase> {
protected:
    static void SetUpTestSuite() { InstallTestLinkSettings(); }
};

TEST_P(AddDeviceByAddressTest, ListsTheDeviceWithTheDetailsOfItsFamily) {
    const AddCase& c = GetParam();
    CDeviceList list;
    const AddRun run = Add(Identity(c.type), c.blocks, list);
    // The result is 0 in each row, also where a block is refused or too short: once the identity
    // is answered and a slot is found, an unreadable block only leaves its fields at their
    // defaults.
    ASSERT_EQ(run.result, 0);
    ASSERT_TRUE(run.added);
    const DeviceInfo& d = *run.added;
    EXPECT_EQ(d.deviceId, kId);
    EXPECT_EQ(d.deviceType, c.type);
    EXPECT_EQ(d.ipAddress, Ip("127.0.0.1"));
    EXPECT_EQ(d.status, 0u);
    EXPECT_EQ(list.Slots()[0].configPending, 1);
    EXPECT_EQ(list.DeviceCount(), 1);
    ExpectDetails(d, c.details, run.port);

    // Ends the test on a mismatch, since the loop below indexes the requests by the entries of
    // `asked`. The 1 is the identity request.
    ASSERT_EQ(run.requests.size(), 1 + c.asked.size());
    EXPECT_EQ(run.requests[0].command, kCmdIdentity);
    // The ID is not known before the identity is answered, so this request goes out with 0.
    EXPECT_EQ(run.requests[0].deviceId, 0u);
    for (std::size_t i = 0; i < c.asked.size(); ++i) {
        const DecodedRequest& r = run.requests[1 + i];
        SCOPED_TRACE("block request " + std::to_string(i));
        EXPECT_TRUE(r.ChecksumOk());
        EXPECT_EQ(r.command, kCmdReadBlock);
        EXPECT_EQ(r.param, c.asked[i]);
        EXPECT_EQ(r.value, 0u);
        EXPECT_EQ(r.deviceId, kId); // the ID the device reported
    }
}

// The type decides what is read: 0, 4 and 5 read blocks 65 and 16 and an RS485 block (101 for type
// 0, 116 for the other two), 1 and 12 read 81 and 80, 2 reads 113 and 112, and 9 reads nothing. A
// block is taken whole or not at all: when block 80 is cut to 12000 bytes, the three texts from
// block 81 stay, the settings keep their defaults and the port stays the one reached.
INSTANTIATE_TEST_SUITE_P(
    Families, AddDeviceByAddressTest,
    ::testing::Values(
        AddCase{"FamilyAType4ReadsBlocks65And16AndRs485Block116",
                4,
                {Block(kInfo65), Block(Block16Bytes(FamilyA())), Block(Rs485Block116Bytes(4))},
                {65, 16, 116},
                WithRs485(kFamilyADetails, 4)},
        AddCase{"FamilyAType0ReadsRs485Block101",
                0,
                {Block(kInfo65), Block(Block16Bytes(FamilyA())), Block(Rs485Block101Bytes(2))},
                {65, 16, 101},
                WithRs485(kFamilyADetails, 2)},
        AddCase{"FamilyBReadsBlocks81And80",
                1,
                {Block(kInfo81), Block(SystemBlockBytes(kBlock80, FamilyBC()))},
                {81, 80},
                kFamilyBCDetails},
        AddCase{"Type12IsFamilyB",
                12,
                {Block(kInfo81), Block(SystemBlockBytes(kBlock80, FamilyBC()))},
                {81, 80},
                kFamilyBCDetails},
        AddCase{"FamilyCReadsBlocks113And112",
                2,
                {Block(kInfo81), Block(SystemBlockBytes(kBlock112, FamilyBC()))},
                {113, 112},
                kFamilyBCDetails},
        AddCase{"TypeOutsideTheFamiliesReadsNothing", 9, {}, {}, Details{}},
        AddCase{"RefusedInformationBlockLeavesOnlyTheIdentity", 1, {Refused()}, {81}, Details{}},
        AddCase{"RefusedConfigurationBlockKeepsTheTexts",
                2,
                {Block(kInfo81), Refused()},
                {113, 112},
                Details{"02:4f:56:20:01:03", "FP Reader 300", "3.2.1"}},
        AddCase{"ShortConfigurationBlockIsNotTaken",
                1,
                {Block(kInfo81), Block(Cut(SystemBlockBytes(kBlock80, FamilyBC()), 12000))},
                {81, 80},
                Details{"02:4f:56:20:01:03", "FP Reader 300", "3.2.1"}},
        AddCase{"RefusedRs485BlockLeavesNoMode",
                5,
                {Block(kInfo65), Block(Block16Bytes(FamilyA())), Refused()},
                {65, 16, 116},
                kFamilyADetails}),
    [](const auto& row) { return std::string(row.param.name); });

class AddDeviceFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallTestLinkSettings(); }
};

TEST_F(AddDeviceFailures, RefusedOrSilentIdentityAddsNothing) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "refused");
        CDeviceList list;
        FakeTerminal fake(
            silent ? std::vector<Step>{ReadBytes(kRequestSize)}
                   : std::vector<Step>{ReadBytes(kRequestSize), SendBytes(Identity(1, 5))});
        DeviceSlot* slot = &list.Slots()[3]; // must be reset
        const VirtualClock clock;            // the silent identity's wait ends at once
        EXPECT_EQ(AddDeviceByAddress(list, "127.0.0.1", Ip("127.0.0.1"), fake.Port(), &slot, clock),
                  kErrIdentityFailed);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(list.DeviceCount(), 0);
        EXPECT_EQ(list.FindDevice(kId), nullptr);
        EXPECT_EQ(DecodeRequests(fake.Received()).size(), 1u); // the identity only
    }
}

TEST_F(AddDeviceFailures, NoConnectionIsMinus112) {
    // A port nobody listens on: taken from a listener that is closed again.
    std::uint16_t port = 0;
    {
        FakeTerminal gone({}, false);
        // Noted while the listener still exists. The end of the scope then destroys it, so the
        // connection attempt below finds nobody.
        port = gone.Port();
    }
    CDeviceList list;
    EXPECT_EQ(AddDeviceByAddress(list, "127.0.0.1", Ip("127.0.0.1"), port), kErrConnect);
    EXPECT_EQ(list.DeviceCount(), 0);
}

TEST_F(AddDeviceFailures, FullListAddsNothingAndReadsNoBlock) {
    CDeviceList list;
    for (int i = 0; i < MAX_DEVICE_SLOTS; ++i)
        ASSERT_NE(list.AddDevice(Device(1000 + i)), nullptr);
    const AddRun run = Add(Identity(1), {}, list);
    // A full list is not reported as an error: the result is still 0, and the null slot tells the
    // caller that nothing was added. The identity is asked all the same, because the device's ID
    // is known only from that answer.
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.added);
    EXPECT_EQ(list.DeviceCount(), MAX_DEVICE_SLOTS);
    EXPECT_EQ(list.FindDevice(kId), nullptr);
    EXPECT_EQ(run.requests.size(), 1u);
}

TEST_F(AddDeviceFailures, AddingAListedDeviceUpdatesItsRow) {
    // The device is listed in slot 1 from an earlier visit, at an old address, with a slave;
    // a device with its ID as a slave elsewhere is not its row.
    CDeviceList list;
    DeviceSlot* other = list.AddDevice(Device(77));
    other->slaveCount = 1;
    // Slot 0 comes first and holds the ID as a slave, so a lookup that also matched slaves would
    // stop here instead of at slot 1.
    other->slaves[0] = Device(kId, 3);
    // Listed as type 4, whose blocks would be 65, 16 and 116. The terminal below answers for 81
    // and 80, so the type it has just reported, 1, must choose the blocks, not the listed one.
    DeviceInfo old = Device(kId, 4);
    old.ipAddress = Ip("198.18.0.50");
    old.port = 1470;
    SetText(old.modelText, "Old Model");
    DeviceSlot* listed = list.AddDevice(old);
    // Cleared so that the 1 expected at the end can only come from the update.
    listed->configPending = 0;
    listed->slaveCount = 1;
    listed->slaves[0] = Device(4001, 3);
    const int count = list.DeviceCount();

    FakeTerminal fake(
        {ReadBytes(kRequestSize), SendBytes(Identity(1)), ReadBytes(kRequestSize),
         SendBytes(Reply(kCmdReadBlock, 0, 0, kInfo81)), ReadBytes(kRequestSize),
         SendBytes(Reply(kCmdReadBlock, 0, 0, SystemBlockBytes(kBlock80, FamilyBC())))});
    DeviceSlot* slot = nullptr;
    bool wasListed = false;
    ASSERT_EQ(AddDeviceByAddress(list, "127.0.0.1", Ip("127.0.0.1"), fake.Port(), &slot,
                                 RealClock(), &wasListed),
              0);
    EXPECT_TRUE(wasListed);
    EXPECT_EQ(slot, listed);
    // Both rows keep their places and their slaves: refreshing slot 1 must neither move the row
    // nor drop slave 4001.
    EXPECT_EQ(Layout(list),
              "0:77(" + std::to_string(kId) + ") 1:" + std::to_string(kId) + "(4001)");
    EXPECT_EQ(list.DeviceCount(), count);
    const DeviceInfo& row = listed->mainInfo;
    EXPECT_EQ(row.deviceType, 1);
    EXPECT_EQ(row.ipAddress, Ip("127.0.0.1"));
    EXPECT_EQ(row.port, fake.Port());
    EXPECT_STREQ(row.modelText.data(), "FP Reader 300"); // the details were read again
    EXPECT_EQ(listed->configPending, 1);
    EXPECT_EQ(DecodeRequests(fake.Received()).size(), 3u);
}

} // namespace
} // namespace orvane

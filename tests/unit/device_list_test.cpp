// The device list: slot use, lookups, deletion and the device count.

#include <gtest/gtest.h>

#include <sstream>

#include "support/device_fixtures.h"

namespace orvane {
namespace {

using test::Fill;
using test::Layout;
using test::SlotSpec;

// Runs a script of operations on the list and returns what they answered:
//   add ID      -> the slot index taken, or "full"
//   del ID      -> DeleteDevice's result
//   one ID      -> DeleteOneDevice's result
//   find ID     -> "slot/main", "slot/sN" or "none"
std::string RunScript(CDeviceList& list, const std::string& script) {
    std::istringstream in(script);
    std::string op, answers;
    std::uint32_t id = 0;
    while (in >> op >> id) {
        std::string answer;
        if (op == "add") {
            DeviceSlot* slot = list.AddDevice(test::Device(id));
            answer = slot ? std::to_string(list.SlotIndex(*slot)) : "full";
        } else if (op == "del") {
            answer = std::to_string(list.DeleteDevice(id));
        } else if (op == "one") {
            answer = std::to_string(list.DeleteOneDevice(id));
        } else if (op == "find") {
            answer = "none";
            const DeviceInfo* found = list.FindDevice(id);
            for (const auto& slot : list.Slots()) {
                const auto where = std::to_string(list.SlotIndex(slot)) + "/";
                if (found == &slot.mainInfo)
                    answer = where + "main";
                for (std::size_t s = 0; s < slot.slaves.size(); ++s) {
                    if (found == &slot.slaves[s])
                        answer = where + "s" + std::to_string(s);
                }
            }
        } else {
            ADD_FAILURE() << "bad script operation " << op;
        }
        answers += (answers.empty() ? "" : " ") + answer;
    }
    return answers;
}

struct ListCase {
    const char* name;
    std::vector<SlotSpec> start; // loaded into slots 0 .. n-1
    const char* script;
    const char* answers;
    const char* layout; // afterwards
    int count;          // afterwards
};

class DeviceListRules : public testing::TestWithParam<ListCase> {};

TEST_P(DeviceListRules, Apply) {
    const ListCase& c = GetParam();
    CDeviceList list;
    Fill(list, c.start);
    EXPECT_EQ(RunScript(list, c.script), c.answers);
    EXPECT_EQ(Layout(list), c.layout);
    EXPECT_EQ(list.DeviceCount(), c.count);
}

// Slave types 8 and 9 are not counted when deleted; slave IDs below 10 are not counted when
// loaded. Both rules meet in some rows, where the count can go below the number of devices.
const ListCase kListCases[] = {
    {"new devices take the first free slots", {}, "add 7 add 8 add 9", "0 1 2", "0:7 1:8 2:9", 3},
    {"a deleted slot is the next one taken",
     {{1}, {2}, {3}, {4}, {5}},
     "del 4 add 6",
     "0 3",
     "0:1 1:2 2:3 3:6 4:5",
     5},
    {"deleting leaves a hole, no compaction", {{1}, {2}, {3}}, "del 2", "0", "0:1 2:3", 2},
    {"a slave in an earlier slot is found before a main device",
     {{100, {{300}}}, {300}},
     "find 300 find 100 find 301",
     "0/s0 0/main none",
     "0:100(300) 1:300",
     3},
    {"in a slot the main device is compared before its slaves",
     {{5, {{5}}}},
     "find 5 del 5",
     "0/main 0",
     "",
     0},
    {"a second device with a listed ID is found after the first",
     {},
     "add 9 add 9 find 9 del 9 find 9",
     "0 1 0/main 0 1/main",
     "1:9",
     1},
    {"deleting the last slave keeps the main device", {{100, {{200}}}}, "del 200", "0", "0:100", 1},
    {"deleting a middle slave moves the later ones down",
     {{100, {{201}, {202}, {203}}}},
     "del 202 find 203",
     "0 0/s1",
     "0:100(201,203)",
     3},
    // Loaded: 2 slots + 3 slaves. Deleted: the main device and slave 203 only.
    {"deleting a main device takes its slaves; types 8 and 9 are not subtracted",
     {{100, {{201, 8}, {202, 9}, {203, 3}}}, {300}},
     "del 100",
     "0",
     "1:300",
     3},
    {"a deleted slave of type 8 leaves the count as it was",
     {{100, {{201, 8}, {202, 1}}}},
     "del 201 del 202",
     "0 0",
     "0:100",
     2},
    {"a loaded slave with an ID below 10 is not counted, but is subtracted when deleted",
     {{100, {{5}}}},
     "del 5",
     "0",
     "0:100",
     0},
    {"an unknown ID changes nothing", {{1, {{20}}}}, "del 77", "-201", "0:1(20)", 2},
    // By the arithmetic alone 1 would remain (slave 30 counted when loaded, not when
    // deleted); an empty list has no devices.
    {"deleting every device leaves a count of 0", {{1, {{20}, {30, 9}}}, {2}}, "del 0", "0", "", 0},
    {"deleting every device from an empty list", {}, "del 0", "0", "", 0},
    {"the count of deleting everything never goes below 0",
     {{1, {{5}, {6}, {7}}}},
     "del 0",
     "0",
     "",
     0},
    // Deleting one device by its ID: 0 is an ID like any other.
    {"one device with ID 0 is deleted alone", {{5}, {0}, {7}}, "one 0", "0", "0:5 2:7", 2},
    {"one slave with ID 0 is deleted alone", {{5, {{0}, {9}}}, {7}}, "one 0", "0", "0:5(9) 1:7", 1},
    {"no device with ID 0 changes nothing", {{5}, {7}}, "one 0", "-201", "0:5 1:7", 2},
    {"one device by ID takes its slaves", {{5, {{20}, {30, 8}}}, {7}}, "one 5", "0", "1:7", 2},
};

INSTANTIATE_TEST_SUITE_P(Table, DeviceListRules, testing::ValuesIn(kListCases),
                         [](const auto& row) { return "case" + std::to_string(row.index); });

TEST(DeviceListTest, FullListDropsNewDevices) {
    CDeviceList list;
    for (int i = 0; i < MAX_DEVICE_SLOTS; ++i)
        ASSERT_NE(list.AddDevice(test::Device(1000 + i)), nullptr);
    EXPECT_EQ(list.FindFreeSlot(), nullptr);
    EXPECT_EQ(list.AddDevice(test::Device(1)), nullptr);
    EXPECT_EQ(list.DeviceCount(), MAX_DEVICE_SLOTS);
    EXPECT_EQ(list.FindDevice(1), nullptr);
}

TEST(DeviceListTest, AddedDeviceIsPendingWithoutSlaves) {
    CDeviceList list;
    DeviceSlot* slot = list.AddDevice(test::Device(42, 3));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->inUse, 1);
    EXPECT_EQ(slot->configPending, 1);
    EXPECT_EQ(slot->slaveCount, 0);
    EXPECT_EQ(slot->mainInfo.deviceType, 3);
}

TEST(DeviceListTest, ClearingSlotsAndLoadingDropEventLogs) {
    CDeviceList list;
    Fill(list, {{100, {{200}, {300}}}});
    DeviceSlot& slot = list.Slots()[0];
    for (DeviceInfo* d : {&slot.mainInfo, &slot.slaves[0], &slot.slaves[1]}) {
        d->logCount = 2;
        d->logRecords.assign(2 * EventRecordSize(d->deviceType), 0xAB);
    }

    // A deleted slave's log goes with it; the one that moves down keeps its own.
    ASSERT_EQ(list.DeleteDevice(200), 0);
    EXPECT_EQ(slot.slaves[0].deviceId, 300u);
    EXPECT_EQ(slot.slaves[0].logRecords.size(), 32u);
    EXPECT_EQ(slot.slaves[1].deviceId, 0u);
    EXPECT_TRUE(slot.slaves[1].logRecords.empty());

    list.ClearSlot(slot);
    EXPECT_EQ(slot.inUse, 0);
    EXPECT_EQ(slot.slaveCount, 0);
    EXPECT_EQ(slot.mainInfo.deviceId, 0u);
    EXPECT_EQ(slot.mainInfo.logCount, 0);
    EXPECT_TRUE(slot.mainInfo.logRecords.empty());
    EXPECT_EQ(slot.slaves[0].deviceId, 0u);
    EXPECT_TRUE(slot.slaves[0].logRecords.empty());
}

TEST(DeviceListTest, EventRecordSizeFollowsTheDeviceType) {
    const std::pair<int, std::size_t> rows[] = {{0, 16}, {1, 16}, {3, 16}, {4, 24},
                                                {6, 24}, {7, 16}, {8, 24}, {-1, 16}};
    for (const auto& [type, size] : rows)
        EXPECT_EQ(EventRecordSize(type), size) << "type " << type;
}

TEST(DeviceListTest, InstanceIsOneList) {
    EXPECT_EQ(&CDeviceList::Instance(), &CDeviceList::Instance());
}

} // namespace
} // namespace orvane

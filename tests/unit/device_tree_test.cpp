// The device tree both front ends show and walk: its text order, the two roots and their
// counts in the Network and Troubleshooting variants, the Event Log tree, and check marks.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

#include "registry/device_tree.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

struct Terminal {
    std::uint32_t id;
    const char* ip;
    std::uint32_t status;
    std::vector<test::SlaveSpec> slaves;
};

// The terminals in slots 0 .. n-1, in the order given.
void FillList(CDeviceList& list, const std::vector<Terminal>& terminals) {
    std::vector<DeviceSlot> slots;
    for (const Terminal& t : terminals) {
        DeviceSlot slot = test::MakeSlot({t.id, t.slaves});
        slot.mainInfo.ipAddress = inet_addr(t.ip);
        slot.mainInfo.status = t.status;
        slots.push_back(slot);
    }
    list.ReplaceAll(slots);
}

// A site as searches leave it, in the order the replies came: 9 first, 10 last. Slaves of
// types 8 and 9 (12, 13) count for no root; 14 hangs on an unconnectable terminal.
const std::vector<Terminal> kSite = {
    {9, "198.18.9.9", 0, {{5, 1}, {12, 8}}},
    {536936963, "198.18.9.3", 0, {}},
    {1000, "198.18.9.4", DEVICE_CANNOT_SEARCH, {}},
    {100, "198.18.9.100", 0, {{101, 3}}},
    {10, "198.18.9.10", DEVICE_CANNOT_CONNECT, {{13, 9}, {14, 2}}},
};

// A root as "text >slave >slave" lines.
std::vector<std::string> Lines(const std::vector<DeviceTreeItem>& terminals) {
    std::vector<std::string> lines;
    for (const DeviceTreeItem& terminal : terminals) {
        std::string line = terminal.text;
        for (const DeviceTreeItem& slave : terminal.slaves)
            line += " >" + slave.text;
        lines.push_back(line);
    }
    return lines;
}

TEST(DeviceTreeTest, TextOrderIsCharacterByCharacterAndCaseInsensitive) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } rows[] = {
        {"10(198.18.9.10)", "9(198.18.9.9)", true}, // "1" before "9": 10 before 9
        {"536936963(198.18.9.3)", "9(198.18.9.9)", true},
        {"10(198.18.9.10)", "536936963(198.18.9.3)", true},
        {"10(198.18.9.10)", "1000(198.18.9.4)", true}, // "(" before "0"
        {"12(198.18.1.12)", "120(198.18.1.120)", true},
        {"9(198.18.9.9)", "9(198.18.9.9)", false},
        {"", "1", true},
        {"1", "", false},
        {"abc", "ABD", true},
        {"ABD", "abc", false},
        {"Ab", "aB", false}, // equal apart from case: neither first
        {"aB", "Ab", false},
        {"_", "A", true}, // "A" sorts as "a", after "_"
        {"A", "_", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " < " + row.b);
        EXPECT_EQ(TreeTextLess(row.a, row.b), row.less);
    }
}

TEST(DeviceTreeTest, RootsCountsAndOrderOfEachVariant) {
    CDeviceList list;
    FillList(list, kSite);
    const std::vector<std::string> connectable = {"100(198.18.9.100) >101", "536936963(198.18.9.3)",
                                                  "9(198.18.9.9) >5 >12"};
    const std::vector<std::string> unconnectable = {"10(198.18.9.10) >13 >14", "1000(198.18.9.4)"};
    const struct {
        const char* what;
        DeviceTreeKind kind;
        const char* connectableText;
        const char* unconnectableText;
    } rows[] = {
        // Three terminals and the slaves 5, 101 and 14 (under "Unconnectable", yet counted).
        {"Network", DeviceTreeKind::Network, "Connectable(6)", "Unconnectable(2)"},
        {"Troubleshooting", DeviceTreeKind::Troubleshoot, "Connectable(3)", "Unconnectable(2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const DeviceTree tree = BuildDeviceTree(list, row.kind);
        EXPECT_EQ(Lines(tree.connectable.terminals), connectable);
        EXPECT_EQ(Lines(tree.unconnectable.terminals), unconnectable);
        EXPECT_EQ(tree.connectable.Text(), row.connectableText);
        EXPECT_EQ(tree.unconnectable.Text(), row.unconnectableText);
        EXPECT_EQ(tree.Selection().CountChecked(), 0);
        // Items carry their device's ID and type.
        const DeviceTreeItem& nine = tree.connectable.terminals[2];
        EXPECT_EQ(nine.deviceId, 9u);
        EXPECT_EQ(nine.slaves[1].deviceId, 12u);
        EXPECT_EQ(nine.slaves[1].deviceType, 8);
    }
}

TEST(DeviceTreeTest, TheOrderIsTheTextsWhateverTheSlotOrder) {
    // The same devices found in the opposite order, with a hole where one was deleted.
    CDeviceList reversed;
    std::vector<Terminal> terminals(kSite.rbegin(), kSite.rend());
    terminals.insert(terminals.begin() + 2, Terminal{77, "198.18.9.77", 0, {}});
    FillList(reversed, terminals);
    ASSERT_EQ(reversed.DeleteDevice(77), 0);
    CDeviceList list;
    FillList(list, kSite);
    for (const auto kind : {DeviceTreeKind::Network, DeviceTreeKind::Troubleshoot}) {
        const DeviceTree a = BuildDeviceTree(list, kind);
        const DeviceTree b = BuildDeviceTree(reversed, kind);
        EXPECT_EQ(Lines(a.connectable.terminals), Lines(b.connectable.terminals));
        EXPECT_EQ(Lines(a.unconnectable.terminals), Lines(b.unconnectable.terminals));
        EXPECT_EQ(a.connectable.Text(), b.connectable.Text());
    }
    // The empty list: both roots, counted 0.
    const DeviceTree empty = BuildDeviceTree(CDeviceList(), DeviceTreeKind::Network);
    EXPECT_EQ(empty.connectable.Text(), "Connectable(0)");
    EXPECT_EQ(empty.unconnectable.Text(), "Unconnectable(0)");
}

TEST(DeviceTreeTest, EqualTextsKeepTheirSlotOrder) {
    CDeviceList list;
    FillList(list, {{7, "198.18.9.7", 0, {{71, 1}}}, {7, "198.18.9.7", 0, {{72, 1}}}});
    const DeviceTree tree = BuildDeviceTree(list, DeviceTreeKind::Troubleshoot);
    EXPECT_EQ(Lines(tree.connectable.terminals),
              (std::vector<std::string>{"7(198.18.9.7) >71", "7(198.18.9.7) >72"}));
}

TEST(DeviceTreeTest, AFilterLeavesOutATerminalWithItsSlavesOrASlaveAlone) {
    CDeviceList list;
    FillList(list, kSite);
    const DeviceTree tree =
        BuildDeviceTree(list, DeviceTreeKind::Network, [](const DeviceInfo& device, bool isSlave) {
            return isSlave ? device.deviceId != 14 : device.deviceId != 9;
        });
    EXPECT_EQ(Lines(tree.connectable.terminals),
              (std::vector<std::string>{"100(198.18.9.100) >101", "536936963(198.18.9.3)"}));
    EXPECT_EQ(Lines(tree.unconnectable.terminals),
              (std::vector<std::string>{"10(198.18.9.10) >13", "1000(198.18.9.4)"}));
    EXPECT_EQ(tree.connectable.Text(), "Connectable(3)"); // 100, 536936963 and the slave 101
}

TEST(DeviceTreeTest, TheEventLogTreeTakesConnectableTerminalsAndSlavesFromTen) {
    CDeviceList list;
    FillList(list, kSite);
    const auto log = BuildLogTree(BuildDeviceTree(list, DeviceTreeKind::Network));
    // 5 is left out; 12 stays (its type plays no part); 10 and 1000 are unconnectable.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"100(198.18.9.100) >101",
                                                    "536936963(198.18.9.3)", "9(198.18.9.9) >12"}));
}

TEST(DeviceTreeTest, CheckMarksAndTheSelectionTheyMake) {
    CDeviceList list;
    FillList(list, kSite);
    // The command line's selection: an ID checks the item that carries it, terminal or slave.
    const DeviceSelection selection = SelectionFromList(list, {536936963, 12, 10, 14, 99});
    const auto ids = [](const std::vector<SelectedTerminal>& group) {
        std::vector<std::string> lines;
        for (const SelectedTerminal& t : group) {
            std::string line = std::to_string(t.deviceId) + (t.checked ? "*" : "");
            for (const CheckedItem& s : t.slaves)
                line += " >" + std::to_string(s.deviceId) + (s.checked ? "*" : "");
            lines.push_back(line);
        }
        return lines;
    };
    EXPECT_EQ(ids(selection.connectable),
              (std::vector<std::string>{"100 >101", "536936963*", "9 >5 >12*"}));
    EXPECT_EQ(ids(selection.unconnectable), (std::vector<std::string>{"10* >13 >14*", "1000"}));
    EXPECT_EQ(selection.CountChecked(), 4);
    EXPECT_EQ(selection.CheckedTerminals(), (std::vector<std::uint32_t>{536936963, 10}));

    // Apply to others checks terminals only and names the IDs it could not check.
    DeviceTree tree = BuildDeviceTree(list, DeviceTreeKind::Troubleshoot);
    EXPECT_EQ(tree.CheckTerminals({1000, 12, 77}), (std::vector<std::uint32_t>{12, 77}));
    EXPECT_EQ(tree.Selection().CheckedTerminals(), (std::vector<std::uint32_t>{1000}));
    EXPECT_EQ(tree.Selection().CountChecked(), 1);

    // Items by their place, as a window's tree finds them.
    const struct {
        int root, terminal, slave;
        std::uint32_t id; // 0: none
    } places[] = {
        {0, 0, -1, 100}, {0, 2, 1, 12}, {1, 0, 1, 14},  {1, 1, -1, 1000}, {0, 3, -1, 0},
        {0, 0, 1, 0},    {2, 0, -1, 0}, {-1, 0, -1, 0}, {0, -1, -1, 0},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(std::to_string(p.root) + "/" + std::to_string(p.terminal) + "/" +
                     std::to_string(p.slave));
        const DeviceTreeItem* item = tree.Item(p.root, p.terminal, p.slave);
        if (p.id == 0) {
            EXPECT_EQ(item, nullptr);
        } else {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->deviceId, p.id);
        }
    }
}

} // namespace
} // namespace orvane

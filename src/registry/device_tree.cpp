/*
 * Turns the slots of the device list into two sorted groups of terminals, and turns check marks on
 * them into a plain selection. Building comes first and leaves everything unchecked; the check
 * methods then set marks by ID, and Selection copies IDs and marks out in tree order. The items
 * hold copies of IDs, types and texts, so a tree does not follow later changes to the list. Marks
 * and places refer to the tree as built, so a rebuilt tree needs its marks set again.
 */
#include "registry/device_tree.h"

#include <algorithm>

#include "core/format_text.h"
#include "core/ipv4_text.h"

namespace orvane {
namespace {

// Folds the letters A to Z and no others, independent of the locale. Working on unsigned values
// puts bytes above 127 after ASCII even where char is signed.
unsigned char Folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

DeviceTreeItem ItemOf(const DeviceInfo& device, std::string text) {
    return {device.deviceId, device.deviceType, std::move(text), false, {}};
}

std::vector<SelectedTerminal> SelectionOf(const DeviceTreeRoot& root) {
    std::vector<SelectedTerminal> terminals;
    terminals.reserve(root.terminals.size());
    for (const DeviceTreeItem& item : root.terminals) {
        SelectedTerminal terminal{item.deviceId, item.checked, {}};
        for (const DeviceTreeItem& slave : item.slaves)
            terminal.slaves.push_back({slave.deviceId, slave.checked});
        terminals.push_back(std::move(terminal));
    }
    return terminals;
}

} // namespace

// Digits are compared as characters, not as numbers: "10(" sorts before "100(" because "(" is 40
// and "0" is 48.
bool TreeTextLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Folded(x) < Folded(y); });
}

std::string DeviceTreeRoot::Text() const {
    return FormatText("%s(%d)", name, count);
}

DeviceTreeItem* DeviceTree::Item(int root, int terminal, int slave) {
    DeviceTreeRoot* group = root == 0 ? &connectable : root == 1 ? &unconnectable : nullptr;
    // The negative test must precede the cast to size_t, which would turn -1 into a huge index.
    if (group == nullptr || terminal < 0 ||
        static_cast<std::size_t>(terminal) >= group->terminals.size())
        return nullptr;
    DeviceTreeItem& item = group->terminals[static_cast<std::size_t>(terminal)];
    if (slave < 0)
        return &item;
    return static_cast<std::size_t>(slave) < item.slaves.size()
               ? &item.slaves[static_cast<std::size_t>(slave)]
               : nullptr;
}

// Marks are added and none is removed, so repeated calls accumulate. IDs that no item carries are
// ignored.
void DeviceTree::CheckDevices(const std::set<std::uint32_t>& ids) {
    for (DeviceTreeRoot* root : {&connectable, &unconnectable}) {
        for (DeviceTreeItem& terminal : root->terminals) {
            terminal.checked = terminal.checked || ids.count(terminal.deviceId) > 0;
            for (DeviceTreeItem& slave : terminal.slaves)
                slave.checked = slave.checked || ids.count(slave.deviceId) > 0;
        }
    }
}

std::vector<std::uint32_t> DeviceTree::CheckTerminals(const std::set<std::uint32_t>& ids) {
    std::set<std::uint32_t> missing = ids;
    for (DeviceTreeRoot* root : {&connectable, &unconnectable}) {
        for (DeviceTreeItem& terminal : root->terminals) {
            // Tests the full set rather than what is still missing, so that a second terminal with
            // the same ID is checked too; erasing the ID again does nothing.
            if (ids.count(terminal.deviceId) > 0) {
                terminal.checked = true;
                missing.erase(terminal.deviceId);
            }
        }
    }
    return {missing.begin(), missing.end()};
}

DeviceSelection DeviceTree::Selection() const {
    return {SelectionOf(connectable), SelectionOf(unconnectable)};
}

DeviceTree BuildDeviceTree(const CDeviceList& list, DeviceTreeKind kind,
                           const DeviceTreeFilter& listed) {
    DeviceTree tree;
    for (const DeviceSlot& slot : list.Slots()) {
        if (!slot.inUse)
            continue;
        const DeviceInfo& main = slot.mainInfo;
        // An empty filter tests false and lists everything. Skipping here comes before the slave
        // loop, so the slaves of a terminal left out are not counted either.
        if (listed && !listed(main, false))
            continue;
        DeviceTreeItem item =
            ItemOf(main, FormatText("%u(%s)", main.deviceId, FormatIpv4(main.ipAddress).c_str()));
        const int slaves = std::clamp(slot.slaveCount, 0, MAX_SLAVES_PER_SLOT);
        for (int i = 0; i < slaves; ++i) {
            const DeviceInfo& slave = slot.slaves[static_cast<std::size_t>(i)];
            if (listed && !listed(slave, true))
                continue;
            item.slaves.push_back(ItemOf(slave, FormatText("%u", slave.deviceId)));
            // An unreachable terminal with two slaves of type 1 thus adds 2 to the "Connectable"
            // count and 1 to the "Unconnectable" count.
            if (kind == DeviceTreeKind::Network && slave.deviceType != 8 && slave.deviceType != 9)
                ++tree.connectable.count;
        }
        DeviceTreeRoot& root = main.status == 0 ? tree.connectable : tree.unconnectable;
        ++root.count;
        root.terminals.push_back(std::move(item));
    }
    for (DeviceTreeRoot* root : {&tree.connectable, &tree.unconnectable}) {
        // The stable sort is what keeps slot order among terminals with equal texts.
        std::stable_sort(root->terminals.begin(), root->terminals.end(),
                         [](const DeviceTreeItem& a, const DeviceTreeItem& b) {
                             return TreeTextLess(a.text, b.text);
                         });
    }
    return tree;
}

std::vector<DeviceTreeItem> BuildLogTree(const DeviceTree& network) {
    std::vector<DeviceTreeItem> terminals;
    for (const DeviceTreeItem& terminal : network.connectable.terminals) {
        DeviceTreeItem item = terminal;
        // The item was copied with its mark and slaves; both are reset so that marks in the
        // network tree do not carry over and slaves can be added back selectively.
        item.checked = false;
        item.slaves.clear();
        for (const DeviceTreeItem& slave : terminal.slaves) {
            if (slave.deviceId >= 10)
                item.slaves.push_back({slave.deviceId, slave.deviceType, slave.text, false, {}});
        }
        terminals.push_back(std::move(item));
    }
    return terminals;
}

DeviceSelection SelectionFromList(const CDeviceList& list, const std::set<std::uint32_t>& checked) {
    // The kind affects just the root counts, which a selection does not carry, so either kind
    // would give the same result.
    DeviceTree tree = BuildDeviceTree(list, DeviceTreeKind::Troubleshoot);
    tree.CheckDevices(checked);
    return tree.Selection();
}

} // namespace orvane

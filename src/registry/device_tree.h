#pragma once
// The device list as a tree, the one order in which both front ends show and walk devices.
//
// Every slot in use gives a terminal item "ID(address)", under the root "Connectable" when its
// status is 0, else under "Unconnectable"; under it an item "ID" for each of its RS485 slaves,
// in slot order. The terminals of each root are sorted by their text, character by character
// and case-insensitively (one level only; slaves keep their order; equal texts keep slot
// order), so "10(...)" comes before "9(...)". Items carry a check mark; which devices the marks
// choose is a DeviceSelection.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device_list.h"
#include "registry/device_selection.h"

namespace orvane {

// What the roots count.
enum class DeviceTreeKind {
    Network,      // terminals, and every slave of a type other than 8 and 9 adds to
                  // "Connectable", whichever root its terminal is under
    Troubleshoot, // terminals only
};

struct DeviceTreeItem {
    std::uint32_t deviceId = 0;
    std::int32_t deviceType = 0;
    std::string text; // "%u(%s)" with the dotted address for a terminal, "%u" for a slave
    bool checked = false;
    std::vector<DeviceTreeItem> slaves; // none under a slave
};

struct DeviceTreeRoot {
    const char* name = ""; // "Connectable" or "Unconnectable"
    int count = 0;
    std::vector<DeviceTreeItem> terminals;

    // "Connectable(%d)" / "Unconnectable(%d)".
    [[nodiscard]] std::string Text() const;
};

struct DeviceTree {
    DeviceTreeRoot connectable{"Connectable", 0, {}};
    DeviceTreeRoot unconnectable{"Unconnectable", 0, {}};

    // An item by its place: terminal `terminal` of root `root` (0 "Connectable", 1
    // "Unconnectable"), or with `slave` 0 or more one of its slaves; null when there is none.
    DeviceTreeItem* Item(int root, int terminal, int slave = -1);

    // Checks every item, terminal or slave, that carries one of the IDs.
    void CheckDevices(const std::set<std::uint32_t>& ids);
    // Checks every terminal that carries one of the IDs (slaves are left alone); returns the
    // IDs that no terminal carries, in increasing order.
    [[nodiscard]] std::vector<std::uint32_t> CheckTerminals(const std::set<std::uint32_t>& ids);

    // The check marks in tree order.
    [[nodiscard]] DeviceSelection Selection() const;
};

// Whether a device is listed in a tree: `isSlave` tells a slave from its terminal. A terminal
// left out takes its slaves with it.
using DeviceTreeFilter = std::function<bool(const DeviceInfo& device, bool isSlave)>;

// The tree of the list, nothing checked. Without a filter every device is listed.
DeviceTree BuildDeviceTree(const CDeviceList& list, DeviceTreeKind kind,
                           const DeviceTreeFilter& listed = {});

// The Event Log tree from the Network tree: the terminals of its "Connectable" root in its
// order, each with those of its slaves whose ID is 10 or more. Terminals under "Unconnectable"
// are not listed.
std::vector<DeviceTreeItem> BuildLogTree(const DeviceTree& network);

// The Troubleshooting tree of the list with these IDs checked (terminals and slaves alike):
// the selection the command line runs with.
DeviceSelection SelectionFromList(const CDeviceList& list, const std::set<std::uint32_t>& checked);

// The tree's text order: true when `a` sorts before `b`.
[[nodiscard]] bool TreeTextLess(std::string_view a, std::string_view b);

} // namespace orvane

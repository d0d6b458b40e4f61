#pragma once
// Which devices a troubleshooting command works on, as data: the terminals of the device tree
// in tree order (the "Connectable" group first, then "Unconnectable"), each with its check
// state and its slaves' check states. The desktop program builds it from its tree, the command
// line from its arguments; a worker gets a copy taken when it starts.

#include <cstdint>
#include <set>
#include <vector>

#include "registry/device_list.h"

namespace orvane {

struct SelectedSlave {
    std::uint32_t deviceId = 0;
    bool checked = false;
};

struct SelectedTerminal {
    std::uint32_t deviceId = 0;
    bool checked = false;
    std::vector<SelectedSlave> slaves;
};

struct DeviceSelection {
    std::vector<SelectedTerminal> terminals; // tree order, connectable first

    // Checked terminals and checked slaves together (the commands' "select first" test).
    int CountChecked() const;
};

// The tree of the list with the given IDs checked: every slot in use in slot order, a terminal
// whose status is 0 in the "Connectable" group, any other in "Unconnectable", each with its
// slaves. An ID checks every item that carries it.
DeviceSelection SelectionFromList(const CDeviceList& list, const std::set<std::uint32_t>& checked);

// The checked terminals, in tree order (what ping and the capture's host list walk).
std::vector<std::uint32_t> CheckedTerminals(const DeviceSelection& selection);

} // namespace orvane

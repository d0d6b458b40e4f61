#pragma once
// Which devices a command works on, as data: the terminals of a device tree in its order, the
// "Connectable" group and the "Unconnectable" group apart, each terminal with its check mark
// and its slaves' check marks. The window takes it from its tree's check boxes, the command
// line from its arguments (device_tree.h builds both); a worker gets a copy taken when it
// starts.

#include <cstdint>
#include <vector>

namespace orvane {

struct CheckedItem {
    std::uint32_t deviceId = 0;
    bool checked = false;
};

struct SelectedTerminal {
    std::uint32_t deviceId = 0;
    bool checked = false;
    std::vector<CheckedItem> slaves; // slot order
};

struct DeviceSelection {
    std::vector<SelectedTerminal> connectable;   // tree order
    std::vector<SelectedTerminal> unconnectable; // tree order

    // Checked terminals and checked slaves together (the commands' "select first" test).
    [[nodiscard]] int CountChecked() const;

    // The checked terminals, "Connectable" first, each group in tree order (what ping, the
    // capture's host list and apply to others walk; slaves are not among them).
    [[nodiscard]] std::vector<std::uint32_t> CheckedTerminals() const;
};

} // namespace orvane

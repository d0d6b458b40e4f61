/*
 * Builds the tree of terminals and slaves from the slots of the device list and reads the check
 * marks back out of it. The set of checked IDs is consulted for terminals and slaves alike.
 */
#include "troubleshoot/selection.h"

namespace orvane {

int DeviceSelection::CountChecked() const {
    int count = 0;
    for (const auto& terminal : terminals) {
        count += terminal.checked ? 1 : 0;
        for (const auto& slave : terminal.slaves)
            count += slave.checked ? 1 : 0;
    }
    return count;
}

DeviceSelection SelectionFromList(const CDeviceList& list, const std::set<std::uint32_t>& checked) {
    // Two lists filled in one pass keep slot order within each group: slots with status 0, 5, 0
    // come out as first, third, second.
    DeviceSelection connectable, unconnectable;
    for (const DeviceSlot& slot : list.Slots()) {
        if (slot.inUse == 0)
            continue;
        SelectedTerminal terminal{
            slot.mainInfo.deviceId, checked.count(slot.mainInfo.deviceId) > 0, {}};
        // The second bound caps a stored count that exceeds MAX_SLAVES_PER_SLOT.
        for (int i = 0; i < slot.slaveCount && i < MAX_SLAVES_PER_SLOT; ++i) {
            const std::uint32_t id = slot.slaves[static_cast<std::size_t>(i)].deviceId;
            terminal.slaves.push_back({id, checked.count(id) > 0});
        }
        (slot.mainInfo.status == 0 ? connectable : unconnectable)
            .terminals.push_back(std::move(terminal));
    }
    for (auto& terminal : unconnectable.terminals)
        connectable.terminals.push_back(std::move(terminal));
    return connectable;
}

// A checked slave under an unchecked terminal adds nothing here, although CountChecked counts it.
std::vector<std::uint32_t> CheckedTerminals(const DeviceSelection& selection) {
    std::vector<std::uint32_t> ids;
    for (const auto& terminal : selection.terminals) {
        if (terminal.checked)
            ids.push_back(terminal.deviceId);
    }
    return ids;
}

} // namespace orvane

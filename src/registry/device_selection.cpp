/*
 * Flattens the two groups of a selection, connectable first, into a total of check marks and an
 * ordered ID list. A selection whose one mark is on a slave gives a total of 1 but an empty list.
 */
#include "registry/device_selection.h"

namespace orvane {

int DeviceSelection::CountChecked() const {
    int count = 0;
    for (const auto* group : {&connectable, &unconnectable}) {
        for (const SelectedTerminal& terminal : *group) {
            count += terminal.checked ? 1 : 0;
            for (const CheckedItem& slave : terminal.slaves)
                count += slave.checked ? 1 : 0;
        }
    }
    return count;
}

std::vector<std::uint32_t> DeviceSelection::CheckedTerminals() const {
    std::vector<std::uint32_t> ids;
    for (const auto* group : {&connectable, &unconnectable}) {
        for (const SelectedTerminal& terminal : *group) {
            if (terminal.checked)
                ids.push_back(terminal.deviceId);
        }
    }
    return ids;
}

} // namespace orvane

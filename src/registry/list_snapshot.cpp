/*
 * Copies each slot in use to the same index of a new list, passing its device records through
 * RowCopy, and leaves free slots in their default state. The count is copied as a number because
 * it cannot be recomputed reliably from the slots.
 */
#include "registry/list_snapshot.h"

namespace orvane {

std::shared_ptr<const CDeviceList> ListSnapshot(const CDeviceList& list) {
    auto copy = std::make_shared<CDeviceList>();
    const auto from = list.Slots();
    const auto to = copy->Slots();
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (!from[i].inUse)
            continue;
        to[i].inUse = from[i].inUse;
        to[i].configPending = from[i].configPending;
        to[i].mainInfo = from[i].mainInfo.RowCopy();
        to[i].slaveCount = from[i].slaveCount;
        for (std::size_t k = 0; k < from[i].slaves.size(); ++k)
            to[i].slaves[k] = from[i].slaves[k].RowCopy();
    }
    copy->m_nDeviceCount = list.m_nDeviceCount;
    return copy;
}

} // namespace orvane

/*
 * Keeps main devices and their slaves in a fixed array of slots and hands out raw pointers into
 * it. Lookups and deletions walk the slots in index order, skip free ones and read a slot's slaves
 * up to a clamped count. The device count is kept beside the slots by each operation, not derived
 * from them, so code that edits a slot directly leaves it unchanged. A pointer's address stays
 * valid as long as the list, but deleting or replacing changes the record behind it.
 */
#include "registry/device_list.h"

#include <utility>

namespace orvane {
namespace {

// Slaves of types 8 and 9 are not counted as devices of their own.
bool CountsAsDevice(const DeviceInfo& slave) {
    return slave.deviceType != 8 && slave.deviceType != 9;
}

// Keeps loops over the slaves inside the array whatever a loaded slot claims: -1 gives 0, 12 gives
// 8.
int SlaveCount(const DeviceSlot& slot) {
    return slot.slaveCount < 0                     ? 0
           : slot.slaveCount > MAX_SLAVES_PER_SLOT ? MAX_SLAVES_PER_SLOT
                                                   : slot.slaveCount;
}

} // namespace

CDeviceList& CDeviceList::Instance() {
    static CDeviceList list;
    return list;
}

CDeviceList::CDeviceList()
    : m_slots(std::make_unique<std::array<DeviceSlot, MAX_DEVICE_SLOTS>>()) {}

DeviceInfo* CDeviceList::FindDevice(std::uint32_t deviceId) {
    for (auto& slot : *m_slots) {
        if (!slot.inUse)
            continue;
        if (slot.mainInfo.deviceId == deviceId)
            return &slot.mainInfo;
        for (int i = 0; i < SlaveCount(slot); ++i) {
            if (slot.slaves[i].deviceId == deviceId)
                return &slot.slaves[i];
        }
    }
    return nullptr;
}

const DeviceInfo* CDeviceList::FindDevice(std::uint32_t deviceId) const {
    // The cast lets both overloads share one search, which itself modifies nothing.
    return const_cast<CDeviceList*>(this)->FindDevice(deviceId);
}

DeviceSlot* CDeviceList::FindFreeSlot() {
    for (auto& slot : *m_slots) {
        if (!slot.inUse)
            return &slot;
    }
    return nullptr;
}

DeviceSlot* CDeviceList::AddDevice(DeviceInfo mainInfo) {
    DeviceSlot* slot = FindFreeSlot();
    if (!slot)
        return nullptr;
    slot->inUse = 1;
    slot->configPending = 1;
    // Slave records left in the slot are hidden by the zero count, since readers stop there.
    slot->slaveCount = 0;
    slot->mainInfo = std::move(mainInfo);
    ++m_nDeviceCount;
    return slot;
}

void CDeviceList::ClearSlot(DeviceSlot& slot) {
    // Assigning a fresh slot frees every event log and zero-fills the rest.
    slot = DeviceSlot{};
}

int CDeviceList::DeleteDevice(std::uint32_t deviceId) {
    if (deviceId != 0)
        return DeleteOneDevice(deviceId);
    for (auto& slot : *m_slots) {
        if (slot.inUse)
            DeleteSlot(slot);
    }
    // Loading counts slaves by their ID, deleting by their type, so the two can disagree.
    // An empty list has no devices.
    m_nDeviceCount = 0;
    return 0;
}

int CDeviceList::DeleteOneDevice(std::uint32_t deviceId) {
    const int rc = RemoveOne(deviceId);
    // A loaded main device with one slave of ID 5 and type 1 counts as 1; deleting it subtracts 2,
    // and the -1 is raised to 0.
    if (m_nDeviceCount < 0)
        m_nDeviceCount = 0;
    return rc;
}

void CDeviceList::DeleteSlot(DeviceSlot& slot) {
    // Counting has to come before ClearSlot, which wipes the slave count and types it depends on.
    --m_nDeviceCount;
    for (int i = 0; i < SlaveCount(slot); ++i) {
        if (CountsAsDevice(slot.slaves[i]))
            --m_nDeviceCount;
    }
    ClearSlot(slot);
}

int CDeviceList::RemoveOne(std::uint32_t deviceId) {
    for (auto& slot : *m_slots) {
        if (!slot.inUse)
            continue;
        if (slot.mainInfo.deviceId == deviceId) {
            DeleteSlot(slot);
            return 0;
        }
        const int count = SlaveCount(slot);
        for (int i = 0; i < count; ++i) {
            if (slot.slaves[i].deviceId != deviceId)
                continue;
            if (CountsAsDevice(slot.slaves[i]))
                --m_nDeviceCount;
            // With 4 slaves and i = 1, entries 2 and 3 move to 1 and 2, entry 3 is reset and the
            // count becomes 3.
            for (int k = i; k + 1 < count; ++k)
                slot.slaves[k] = std::move(slot.slaves[k + 1]);
            slot.slaves[count - 1] = DeviceInfo{};
            slot.slaveCount = count - 1;
            return 0;
        }
    }
    return kDeviceNotListed;
}

void CDeviceList::ReplaceAll(std::span<DeviceSlot> loaded) {
    // Clearing all slots first leaves those beyond the loaded ones free.
    for (auto& slot : *m_slots)
        ClearSlot(slot);
    m_nDeviceCount = 0;
    std::size_t i = 0;
    for (; i < loaded.size() && i < m_slots->size(); ++i) {
        DeviceSlot& slot = (*m_slots)[i];
        // The contents are moved, so the caller's slots no longer hold usable records afterwards.
        slot = std::move(loaded[i]);
        slot.mainInfo.ClearLog();
        for (auto& slave : slot.slaves)
            slave.ClearLog();
        ++m_nDeviceCount;
        for (int k = 0; k < SlaveCount(slot); ++k) {
            if (slot.slaves[k].deviceId >= 10)
                ++m_nDeviceCount;
        }
    }
}

} // namespace orvane

#pragma once
// The list of known devices: 512 slots, each a main device and up to 8 RS485 slaves. Every
// part of the program finds devices here by device ID.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/result_codes.h"
#include "registry/device_info.h"

namespace orvane {

inline constexpr int MAX_DEVICE_SLOTS = 512;
inline constexpr int MAX_SLAVES_PER_SLOT = 8;

struct DeviceSlot {
    std::uint8_t inUse = 0;         // the slot holds a device
    std::uint8_t configPending = 0; // the main device's configuration is still to be read
    DeviceInfo mainInfo;
    std::int32_t slaveCount = 0; // valid entries at the front of `slaves`
    std::array<DeviceInfo, MAX_SLAVES_PER_SLOT> slaves;
};

class CDeviceList {
public:
    // The process-wide list, created on first use.
    static CDeviceList& Instance();

    CDeviceList();
    CDeviceList(const CDeviceList&) = delete;
    CDeviceList& operator=(const CDeviceList&) = delete;

    std::span<DeviceSlot, MAX_DEVICE_SLOTS> Slots() { return *m_slots; }
    std::span<const DeviceSlot, MAX_DEVICE_SLOTS> Slots() const { return *m_slots; }
    int SlotIndex(const DeviceSlot& slot) const {
        return static_cast<int>(&slot - m_slots->data());
    }

    // Number of devices. Each added main device counts one. A load counts its slots and their
    // slaves with an ID of 10 or more. Deleting subtracts the main device and its slaves of
    // types other than 8 and 9, and a deleted slave of such a type; never below zero, and 0
    // once every device is deleted.
    int DeviceCount() const { return m_nDeviceCount; }

    // The first device with this ID in slot order; in each slot the main device, then its
    // slaves in order. nullptr when none.
    DeviceInfo* FindDevice(std::uint32_t deviceId);
    const DeviceInfo* FindDevice(std::uint32_t deviceId) const;

    // The first free slot, or nullptr when the list is full.
    DeviceSlot* FindFreeSlot();

    // Puts a new main device into the first free slot, marked pending, and counts it.
    // nullptr (and nothing changes) when the list is full.
    DeviceSlot* AddDevice(DeviceInfo mainInfo);

    // ID 0 deletes every device. Otherwise the first slot whose main device has the ID is
    // cleared, else the first slave with the ID is removed and the later slaves move down.
    // 0, or kDeviceNotListed with no change.
    [[nodiscard]] int DeleteDevice(std::uint32_t deviceId);

    // As DeleteDevice for one device, where ID 0 is an ID like any other: the first slot whose
    // main device has it is cleared, else the first slave with it is removed. 0, or
    // kDeviceNotListed with no change.
    [[nodiscard]] int DeleteOneDevice(std::uint32_t deviceId);

    // Frees the slot's event logs and zero-fills it. Does not change the count.
    void ClearSlot(DeviceSlot& slot);

    // Replaces the whole list by `loaded`, which go into slots 0 .. n-1 as they are (status
    // and pending flags included) but without event logs. The count becomes n plus the slaves
    // whose device ID is 10 or more. At most MAX_DEVICE_SLOTS slots with at most
    // MAX_SLAVES_PER_SLOT slaves each; the caller has checked this.
    void ReplaceAll(std::span<DeviceSlot> loaded);

    // A free-standing record that an event-log file is loaded into; not part of the list.
    DeviceInfo m_spareInfo;

private:
    friend std::shared_ptr<const CDeviceList> ListSnapshot(const CDeviceList& list);

    void DeleteSlot(DeviceSlot& slot);
    [[nodiscard]] int RemoveOne(std::uint32_t deviceId);

    int m_nDeviceCount = 0;
    std::unique_ptr<std::array<DeviceSlot, MAX_DEVICE_SLOTS>> m_slots;
};

} // namespace orvane

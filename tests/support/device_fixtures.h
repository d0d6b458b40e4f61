#pragma once
// Small builders for device lists in tests.

#include <string>
#include <vector>

#include "registry/device_list.h"

namespace orvane::test {

inline DeviceInfo Device(std::uint32_t id, std::int32_t type = 1) {
    DeviceInfo d;
    d.deviceId = id;
    d.deviceType = type;
    return d;
}

struct SlaveSpec {
    std::uint32_t id;
    std::int32_t type = 0;
};

struct SlotSpec {
    std::uint32_t id;
    std::vector<SlaveSpec> slaves = {};
};

// A slot in use with a main device and its slaves, as a loaded file would give it.
inline DeviceSlot MakeSlot(const SlotSpec& layout) {
    DeviceSlot slot;
    slot.inUse = 1;
    slot.mainInfo = Device(layout.id);
    slot.slaveCount = static_cast<std::int32_t>(layout.slaves.size());
    for (std::size_t i = 0; i < layout.slaves.size(); ++i) {
        slot.slaves[i] = Device(layout.slaves[i].id, layout.slaves[i].type);
        slot.slaves[i].parentId = layout.id;
    }
    return slot;
}

// Fills `list` with the slots, slots 0 .. n-1, the way a loaded file does.
inline void Fill(CDeviceList& list, const std::vector<SlotSpec>& layouts) {
    std::vector<DeviceSlot> slots;
    for (const auto& layout : layouts)
        slots.push_back(MakeSlot(layout));
    list.ReplaceAll(slots);
}

// The used slots as "index:id(slave,slave) ..." for comparing layouts.
inline std::string Layout(const CDeviceList& list) {
    std::string text;
    for (const auto& slot : list.Slots()) {
        if (!slot.inUse)
            continue;
        if (!text.empty())
            text += ' ';
        text += std::to_string(list.SlotIndex(slot)) + ":" + std::to_string(slot.mainInfo.deviceId);
        if (slot.slaveCount > 0) {
            text += '(';
            for (int i = 0; i < slot.slaveCount; ++i)
                text += (i ? "," : "") + std::to_string(slot.slaves[i].deviceId);
            text += ')';
        }
    }
    return text;
}

} // namespace orvane::test

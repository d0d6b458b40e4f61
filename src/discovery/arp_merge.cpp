/*
 * Decides a device type for each ARP finding and adds the findings not yet listed to the device
 * list. The type comes from ranges of the MAC code and of the device ID, tested in a fixed order.
 */
#include "discovery/arp_merge.h"

namespace orvane {
namespace {

bool InRange(std::uint32_t v, std::uint32_t low, std::uint32_t high) {
    return v >= low && v <= high;
}

} // namespace

// The first match wins, so the order of the tests matters: code 40 with ID 543500000 gives 1,
// although the ID alone would give 2.
int ClassifyArpFinding(const ArpFinding& finding, ArpRules rules) {
    const std::uint32_t code = finding.typeHint;
    const std::uint32_t id = finding.deviceId;
    if (InRange(code, 37, 47))
        return 1;
    if (InRange(code, 17, 31))
        return 3;
    if (InRange(code, 114, 127))
        return 4;
    if (InRange(code, 128, 143))
        return 5;
    if (InRange(id, 543227904, 544107903))
        return 2;
    if (InRange(code, 152, 167))
        return 8;
    if (InRange(code, 251, 255))
        return 9;
    if (InRange(id, 540084000, 540183999) || InRange(id, 542500000, 543159999))
        return 12;
    // Code 111 gives 13 under Detect; under AdvancedSearch the code is passed over and the ID
    // decides.
    if (rules == ArpRules::AdvancedSearch ? InRange(id, 544108000, 544157999)
                                          : InRange(code, 110, 112))
        return 13;
    if (InRange(id, 542189330, 542499329))
        return 10;
    if (InRange(id, 540388784, 542070000))
        return 17;
    if (InRange(id, 542070001, 542170000))
        return 14;
    return static_cast<int>(code);
}

int MergeArpFindings(CDeviceList& list, std::span<const ArpFinding> findings, ArpRules rules) {
    int added = 0;
    for (const ArpFinding& finding : findings) {
        // The list is searched afresh for each finding, so a device added a moment ago stops its
        // own duplicate later in the findings. Slave IDs are not compared.
        bool listed = false;
        for (const DeviceSlot& slot : list.Slots()) {
            if (slot.inUse && slot.mainInfo.deviceId == finding.deviceId) {
                listed = true;
                break;
            }
        }
        if (listed)
            continue;
        DeviceInfo d;
        d.deviceId = finding.deviceId;
        d.deviceType = ClassifyArpFinding(finding, rules);
        d.ipAddress = finding.address;
        // -1 marks a setting as unread, which OfferedOptions relies on.
        d.port = -1;
        d.dhcp = -1;
        d.serverMode = -1;
        d.serverIp = 0;
        d.serverPort = -1;
        d.status = 0;
        d.rs485Mode = -1;
        if (list.AddDevice(std::move(d)) != nullptr)
            ++added;
    }
    return added;
}

} // namespace orvane

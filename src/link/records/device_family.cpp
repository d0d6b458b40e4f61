/*
 * Maps a terminal's numeric device type to a family, and the family to the numbers and sizes of
 * its blocks. BlocksOf goes through FamilyOf, so a type added to a case there picks up that
 * family's blocks as well, while the event record size is worked out from the type alone.
 */
#include "link/records/device_family.h"

namespace orvane {

TerminalFamily FamilyOf(std::int32_t deviceType) {
    switch (deviceType) {
    case 0:
    case 4:
    case 5:
    case 6:
    case 10:
        return TerminalFamily::A;
    case 1:
    case 3:
    case 7:
    case 11:
    case 12:
        return TerminalFamily::B;
    case 2:
        return TerminalFamily::C;
    default:
        return TerminalFamily::None;
    }
}

FamilyBlocks BlocksOf(std::int32_t deviceType) {
    switch (FamilyOf(deviceType)) {
    case TerminalFamily::A:
        // Type 0 shares the family's other two blocks but has an RS485 block of its own, 136 bytes
        // instead of 144.
        if (deviceType == 0)
            return {kInfoBlockA, 168, kConfigBlockA, 204, kRs485BlockType0, 136};
        return {kInfoBlockA, 168, kConfigBlockA, 204, kRs485BlockA, 144};
    case TerminalFamily::B:
        return {kInfoBlockB, 236, kConfigBlockB, 12288, 0, 0};
    case TerminalFamily::C:
        return {kInfoBlockC, 236, kConfigBlockC, 15952, 0, 0};
    case TerminalFamily::None:
        break;
    }
    return {};
}

std::size_t EventRecordSize(std::int32_t deviceType) {
    // Cuts across the families: types 0 and 4 are both family A, yet get 16 and 24 bytes. Types
    // outside the table still get a size: -1 gives 16, 99 gives 24.
    return deviceType < 4 || deviceType == 7 ? 16 : 24;
}

} // namespace orvane

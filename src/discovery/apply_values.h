#pragma once
// What applying one device's settings to others writes: the chosen options, which of them a
// source device can give, and the values each option puts into a target's blocks and record.

#include "link/records/config_blocks.h"
#include "registry/device_info.h"

namespace orvane {

struct ApplyOptions {
    bool dhcp = false;       // "DHCP On"
    bool serverMode = false; // "Server Mode": server mode, address, port and time sync
    bool rs485 = false;      // "RS485 Mode"

    bool Any() const { return dhcp || serverMode || rs485; }
    // The options set in both.
    ApplyOptions operator&(const ApplyOptions& other) const {
        return {dhcp && other.dhcp, serverMode && other.serverMode, rs485 && other.rs485};
    }
    bool operator==(const ApplyOptions&) const = default;
};

// The options a source can give: DHCP On when its DHCP is not off; Server Mode when its
// server mode was read (and, with the server mode on, its server port); RS485 Mode when an
// RS485 mode was read from it. A value never read is never copied to other devices.
ApplyOptions OfferedOptions(const DeviceInfo& source);

// Block 16 (family A): DHCP flag 1; the server-mode flag is the low byte of the source's server
// mode, and only when that is not 0 the server address (as text), port and time sync follow.
// The RS485 option does not touch this block.
void ApplyToNetworkBlock(NetworkBlock16& block, const DeviceInfo& source,
                         const ApplyOptions& options);

// Blocks 80 and 112 (families B and C): DHCP flag 1; server-mode flag 1 or 0, and only when 1
// the server address, port and time sync (1 or 0); the source's RS485 mode as it stands.
void ApplyToSystemBlock(SystemBlockFields& block, const DeviceInfo& source,
                        const ApplyOptions& options);

// The RS485 blocks of family A: block 101 takes a mode below 1 as 0, block 116 the low 16 bits.
void ApplyToRs485Block(Rs485Block101& block, const DeviceInfo& source);
void ApplyToRs485Block(Rs485Block116& block, const DeviceInfo& source);

// The target's record after a successful write of `written`: DHCP on; the source's server
// mode, and when that is not 0 its server address, port and time sync; its RS485 mode.
void ApplyToRecord(DeviceInfo& target, const DeviceInfo& source, const ApplyOptions& written);

} // namespace orvane

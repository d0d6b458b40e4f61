/*
 * Carries settings from a source record to a target in three stages: which options the source can
 * offer, what each chosen option writes into a configuration block, and what the target's record
 * takes afterwards. The block functions cast source fields as they stand, so the options must
 * first be narrowed by OfferedOptions, which withholds an unread (-1) server mode, RS485 mode or
 * needed port.
 */
#include "discovery/apply_values.h"

#include "core/ipv4_text.h"

namespace orvane {

ApplyOptions OfferedOptions(const DeviceInfo& source) {
    ApplyOptions offered;
    offered.dhcp = source.dhcp != 0;
    // A port is needed only with the server mode on: mode 0 with port -1 is offered, mode 1 with
    // port -1 is not.
    offered.serverMode =
        source.serverMode != -1 && (source.serverMode == 0 || source.serverPort != -1);
    offered.rs485 = source.rs485Mode != -1;
    return offered;
}

void ApplyToNetworkBlock(NetworkBlock16& block, const DeviceInfo& source,
                         const ApplyOptions& options) {
    if (options.dhcp)
        block.dhcp = 1;
    if (options.serverMode) {
        block.serverMode = static_cast<std::uint8_t>(source.serverMode);
        // Tests the stored byte, not the source: mode 256 is stored as 0, and the block keeps its
        // old address, port and time sync.
        if (block.serverMode != 0) {
            block.serverAddress = FormatIpv4(source.serverIp);
            block.serverPort = static_cast<std::uint32_t>(source.serverPort);
            block.timeSync = source.timeSync != 0 ? 1 : 0;
        }
    }
}

void ApplyToSystemBlock(SystemBlockFields& block, const DeviceInfo& source,
                        const ApplyOptions& options) {
    if (options.dhcp)
        block.dhcp = 1;
    if (options.serverMode) {
        // Here every nonzero mode becomes 1, so 256 turns the server mode on.
        block.serverMode = source.serverMode != 0 ? 1 : 0;
        if (block.serverMode != 0) {
            block.serverAddress = source.serverIp;
            block.serverPort = static_cast<std::uint32_t>(source.serverPort);
            block.timeSync = source.timeSync != 0 ? 1 : 0;
        }
    }
    if (options.rs485)
        block.rs485Mode = static_cast<std::uint32_t>(source.rs485Mode);
}

void ApplyToRs485Block(Rs485Block101& block, const DeviceInfo& source) {
    block.SetMode(source.rs485Mode);
}

void ApplyToRs485Block(Rs485Block116& block, const DeviceInfo& source) {
    block.mode = static_cast<std::uint16_t>(source.rs485Mode);
}

void ApplyToRecord(DeviceInfo& target, const DeviceInfo& source, const ApplyOptions& written) {
    if (written.dhcp)
        target.dhcp = 1;
    if (written.serverMode) {
        target.serverMode = source.serverMode;
        if (source.serverMode != 0) {
            target.serverIp = source.serverIp;
            target.serverPort = source.serverPort;
            target.timeSync = source.timeSync;
        }
    }
    if (written.rs485)
        target.rs485Mode = source.rs485Mode;
}

} // namespace orvane

#pragma once
// Applying one device's settings to another listed device: its configuration block is read,
// the chosen settings are put in, and the block is written back whole. A device that can be
// connected is reached over TCP, one marked "Cannot Connect" over sealed UDP (0x4A2/0x4A3).

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/result_codes.h"
#include "discovery/apply_values.h"
#include "link/tcp/tcp_link.h"
#include "link/udp/udp_transport.h"
#include "registry/device_list.h"

namespace orvane {

// Where the connections and sockets of the operation come from and where they go.
struct ApplyEndpoint {
    std::string localAddress; // dotted text
    // The sealed datagrams' local port and destinations.
    std::uint16_t udpLocalPort = kTerminalUdpPort;
    UdpTargets udpTargets;
    // The clock of the sealed datagrams' windows, the TCP waits and the pauses between
    // unconnectable devices (the real clock when null).
    const Clock* clock = nullptr;

    const Clock& ClockOrReal() const { return clock ? *clock : RealClock(); }
};

enum class ApplyTransport { Tcp, Udp };

// TCP unless the device is marked DEVICE_CANNOT_CONNECT.
ApplyTransport TransportFor(const DeviceInfo& target);

// Whether ApplyToDevice leaves out the RS485 mode chosen in `options` for `target`: a family-A
// device reached over UDP, whose RS485 block only TCP carries.
bool Rs485ModeLeftOut(const DeviceInfo& target, const ApplyOptions& options);

// Applies the chosen settings of `source` to the first listed device with `targetId`:
//   family B or C (types 1, 3, 7, 11, 12; 2): block 80 or 112 holds all three settings;
//   family A (types 0, 4, 5, 6, 10): block 16 for DHCP and server settings, then, over TCP
//     only, the RS485 block (101 for type 0, else 116) for the RS485 mode; over UDP the RS485
//     mode is left out.
// Each block is read, changed and written back; the target's record takes the written values
// only after its block was written. Returns 0 when a block was written, kErrTargetNotListed,
// kErrNothingApplied when nothing was to be written, or the code of the connection, socket,
// read or write that failed.
[[nodiscard]] int ApplyToDevice(CDeviceList& list, const DeviceInfo& source,
                                const ApplyOptions& options, std::uint32_t targetId,
                                const ApplyEndpoint& endpoint);

} // namespace orvane

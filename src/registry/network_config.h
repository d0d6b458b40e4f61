#pragma once
// Reading and writing a device's network settings: the 108-byte network record, carried by
// plain discovery frames on UDP port 51210. Both requests are broadcast and the terminal is
// picked by the device ID in the header, so a device is reached whatever its address.

#include <cstdint>

#include "link/udp/udp_transport.h"
#include "registry/device_info.h"

namespace orvane {

// Reads the record of `device` (3 seconds). On a reply sets port, DHCP, subnet mask,
// gateway, server mode, server address and server port from it and clears
// DEVICE_CANNOT_READ_CONFIG; the address, texts, time sync and RS485 mode stay. Without one
// sets DEVICE_CANNOT_READ_CONFIG and changes nothing else. 0 or kDiscoveryNoReply.
[[nodiscard]] int ReadNetworkConfig(DeviceInfo& device, UdpSocket& socket);

// Writes the settings held in `device` by read-modify-write: the record is read (3 seconds),
// its port, address, DHCP, mask, gateway, server mode, server address and server port are set
// from `device`, every other byte stays as read, and it is written back (2 seconds for the
// acknowledgement). Time sync and RS485 mode are not part of the record. `target` is where the
// caller reaches the device; the requests are broadcast all the same. 0 or kDiscoveryNoReply;
// `device` is not changed.
[[nodiscard]] int WriteNetworkConfig(const DeviceInfo& device, UdpSocket& socket,
                                     std::uint32_t target);

} // namespace orvane

#pragma once
// Adding a device that no search finds, by its address and command port: the identity command
// over TCP gives its ID and family, and the blocks of its family give its details.

#include <cstdint>
#include <string_view>

#include "core/result_codes.h"
#include "link/tcp/tcp_link.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr std::uint16_t kDefaultCommandPort = 1470;

// Connects from `localAddress` to `address` (network byte order) at `port` and asks for the
// device's identity. A device whose ID a listed main device has already (the first in slot
// order) updates that row in place: its type, address and port, marked pending, then its
// details read over the same connection; `wasListed` (when given) tells so. Otherwise the
// device is listed in the first free slot, marked pending, with the ID and type it reported
// and the address and port given, and its details are read the same way. A failure of the
// details leaves the entry with what was read.
// Returns 0; kErrConnect when no connection was made; kErrIdentityFailed when
// the identity command failed. A full list adds nothing and still gives 0; `added` (when
// given) then is nullptr, else the new or updated slot.
[[nodiscard]] int AddDeviceByAddress(CDeviceList& list, std::string_view localAddress,
                                     std::uint32_t address, std::uint16_t port,
                                     DeviceSlot** added = nullptr, const Clock& clock = RealClock(),
                                     bool* wasListed = nullptr);

// Reads the details of `device` over `link`, which reaches it, by its family:
//   information block: MAC text, model and firmware texts;
//   configuration block: DHCP, subnet mask, gateway, server mode, address and port, time sync;
//     family A also the command port (block 16's TCP port; blocks 80 and 112 have none, and
//     `port` keeps the port the device was reached at), families B and C the RS485 mode;
//   family A: the RS485 block (101 for type 0, else 116) for the RS485 mode.
// Sets the link's device ID to the device's. A device type outside the families reads
// nothing and gives 0. Returns 0 or the code of the first block that failed (kErrStatus refused;
// kErrBadFrame a block of another length; the transport's codes); the fields read before stay.
[[nodiscard]] int ReadDeviceDetails(DeviceInfo& device, TcpLink& link);

} // namespace orvane

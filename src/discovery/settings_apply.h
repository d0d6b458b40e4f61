#pragma once
// Apply and Refresh of the network settings form, as functions: the form gathers what its
// controls hold, calls these and shows the returned message, if any. Both wait on the network,
// so the form runs them as workers on a WorkerHost (ApplySettingsWorker, RefreshSettingsWorker),
// which show the message themselves.

#include <cstdint>
#include <string>

#include "discovery/view_hooks.h"
#include "core/worker_host.h"
#include "link/udp/udp_transport.h"
#include "registry/device_list.h"

namespace orvane {

// What the form's controls hold when Apply is pressed. Addresses in network byte order.
struct SettingsEdit {
    std::int32_t dhcp = 0;
    std::int32_t port = 0;
    std::uint32_t ipAddress = 0; // these three are taken only with DHCP off
    std::uint32_t subnetMask = 0;
    std::uint32_t gateway = 0;
    std::int32_t serverMode = 0;
    std::int32_t serverPort = 0;
    std::uint32_t serverIp = 0; // taken whatever the server mode
    std::int32_t timeSync = 0;
    bool rs485Enabled = false; // the RS485 mode list is enabled (the device reported a mode)
    std::int32_t rs485Mode = 0;
};

// The controls as ShowDevice fills them for a device whose configuration was read: the
// address fields from the device, the server address only when the server mode is on.
SettingsEdit EditOf(const DeviceInfo& device);

enum class ApplyResult {
    Written,      // the device took the settings
    NoDevice,     // the device (or an RS485 slave's main device) is not listed: nothing done
    SocketFailed, // "Cannot connect to the device"
    WriteFailed,  // "Cannot write the configruation!"
};

// Apply: stores the edit into the device's record, then writes it to the device over a socket
// bound to the local address and, as local port, the command port of the device (of its main
// device for an RS485 slave) as it was before the edit. On success updates the device's row
// and shows it again. The record keeps the edited values when the write fails.
ApplyResult ApplyNetworkSettings(CDeviceList& list, std::uint32_t deviceId,
                                 const SettingsEdit& edit, const std::string& localAddress,
                                 ViewHooks& views, const UdpTargets& targets = {});

enum class RefreshResult {
    Read,         // the device answered
    NoReply,      // the device did not answer: it shows "Cannot Read Config"
    NoDevice,     // "Cannot get the device info"
    SocketFailed, // "Cannot open a UDP socket!"
};

// Refresh: re-reads the device's configuration on a socket at port 51210, then updates its
// row, shows it again and rebuilds the device tree.
RefreshResult RefreshNetworkSettings(CDeviceList& list, std::uint32_t deviceId,
                                     const std::string& localAddress, ViewHooks& views,
                                     const UdpTargets& targets = {});

// The message to show for a result; empty when there is none.
std::string ResultMessage(ApplyResult result);
std::string ResultMessage(RefreshResult result);

// Apply as a worker: caption "Apply Network Settings", status line 1 "Writing the network
// settings of Device %u.", a marquee; ApplyNetworkSettings; its message, if any, in a message
// box; Finish. Returns the result.
ApplyResult ApplySettingsWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                                std::uint32_t deviceId, const SettingsEdit& edit,
                                const std::string& localAddress, const UdpTargets& targets = {});

// Refresh as a worker: caption "Refresh Network Settings", status line 1 "Reading the network
// settings of Device %u.", a marquee; RefreshNetworkSettings; its message, if any, in a
// message box; Finish. Returns the result.
RefreshResult RefreshSettingsWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                                    std::uint32_t deviceId, const std::string& localAddress,
                                    const UdpTargets& targets = {});

} // namespace orvane

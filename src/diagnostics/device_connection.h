#pragma once
// How every capture-image action reaches its device: an RS485 slave through its parent's
// address and command port, any device with its own ID in every frame. Failures are shown as
// messages on the host.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/clock.h"
#include "core/worker_host.h"
#include "link/tcp/tcp_link.h"
#include "registry/device_list.h"

namespace orvane {

// Where a device's command connection goes.
struct DeviceEndpoint {
    std::uint32_t deviceId = 0;  // written into every frame
    std::uint32_t ipAddress = 0; // network order: the device's own, or its parent's
    std::int32_t port = 0;       // the command port, from the same device
};

// What every action needs: the device worked on (a copy), the list its parent is looked up in,
// the local address, the folder of the data files, where messages go and the clock of the
// pauses and waits.
struct DiagnosticsContext {
    const CDeviceList* list = nullptr;
    DeviceInfo device;
    std::string localAddress;
    std::filesystem::path folder; // empty: the current directory
    WorkerHost* host = nullptr;
    const Clock* clock = &RealClock();
};

// How the parent's ID is shown when it is missing: "%u", or "%d" (Set 485 Test).
enum class ParentIdText { Unsigned, Signed };

// The endpoint of `device`: its parent's address and port when it has a parent (which must be
// listed, else the message "Cannot find the parent device: ..." and kErrParentNotListed), else
// its own.
[[nodiscard]] int ResolveEndpoint(const CDeviceList& list, const DeviceInfo& device,
                                  ParentIdText idText, WorkerHost& host, DeviceEndpoint& endpoint);

// Opens the connection from `localAddress` and puts the device's ID into its frames. On
// failure the message "Cannot connect to the device: %d" and the code (a port outside 1..65535
// counts as no connection).
[[nodiscard]] int ConnectEndpoint(const DeviceEndpoint& endpoint, const std::string& localAddress,
                                  const Clock& clock, WorkerHost& host, TcpLink& link);

// Both steps for the context's device.
[[nodiscard]] int ConnectDevice(const DiagnosticsContext& context, ParentIdText idText,
                                TcpLink& link);

} // namespace orvane

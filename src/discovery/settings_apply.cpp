#include "discovery/settings_apply.h"

#include "registry/network_config.h"

namespace orvane {

SettingsEdit EditOf(const DeviceInfo& d) {
    SettingsEdit edit;
    edit.dhcp = d.dhcp;
    edit.port = d.port;
    edit.ipAddress = d.ipAddress;
    edit.subnetMask = d.subnetMask;
    edit.gateway = d.gateway;
    edit.serverMode = d.serverMode;
    edit.serverPort = d.serverPort;
    edit.serverIp = d.serverMode != 0 ? d.serverIp : 0; // the form clears it with server off
    edit.timeSync = d.timeSync;
    edit.rs485Enabled = d.rs485Mode != -1;
    edit.rs485Mode = d.rs485Mode;
    return edit;
}

ApplyResult ApplyNetworkSettings(CDeviceList& list, std::uint32_t deviceId,
                                 const SettingsEdit& edit, const std::string& localAddress,
                                 ViewHooks& views, const UdpTargets& targets) {
    DeviceInfo* device = list.FindDevice(deviceId);
    if (!device)
        return ApplyResult::NoDevice;

    // An RS485 slave is reached through its main device.
    const DeviceInfo* path = device;
    if (device->parentId != 0) {
        path = list.FindDevice(device->parentId);
        if (!path)
            return ApplyResult::NoDevice;
    }
    const std::int32_t pathPort = path->port;
    const std::uint32_t pathAddress = path->ipAddress;

    device->dhcp = edit.dhcp;
    device->port = edit.port;
    if (edit.dhcp == 0) {
        device->ipAddress = edit.ipAddress;
        device->subnetMask = edit.subnetMask;
        device->gateway = edit.gateway;
    }
    device->serverMode = edit.serverMode;
    device->serverPort = edit.serverPort;
    device->timeSync = edit.timeSync;
    device->serverIp = edit.serverIp;
    if (edit.rs485Enabled)
        device->rs485Mode = edit.rs485Mode;

    UdpSocket socket;
    if (OpenUdpSocket(localAddress, static_cast<std::uint16_t>(pathPort), socket) != 0)
        return ApplyResult::SocketFailed;
    socket.SetTargets(targets);
    if (WriteNetworkConfig(*device, socket, pathAddress) != 0)
        return ApplyResult::WriteFailed;
    views.UpdateDeviceRow(*device);
    views.ShowDevice(device->deviceId);
    return ApplyResult::Written;
}

RefreshResult RefreshNetworkSettings(CDeviceList& list, std::uint32_t deviceId,
                                     const std::string& localAddress, ViewHooks& views,
                                     const UdpTargets& targets) {
    DeviceInfo* device = list.FindDevice(deviceId);
    if (!device)
        return RefreshResult::NoDevice;
    UdpSocket socket;
    if (OpenUdpSocket(localAddress, kTerminalUdpPort, socket) != 0)
        return RefreshResult::SocketFailed;
    socket.SetTargets(targets);
    device->status = 0;
    const int rc = ReadNetworkConfig(*device, socket);
    views.UpdateDeviceRow(*device);
    views.ShowDevice(device->deviceId);
    views.RebuildDeviceTree();
    return rc == 0 ? RefreshResult::Read : RefreshResult::NoReply;
}

std::string ResultMessage(ApplyResult result) {
    switch (result) {
    case ApplyResult::SocketFailed:
        return "Cannot connect to the device";
    case ApplyResult::WriteFailed:
        return "Cannot write the configruation!"; // the spelling is deliberate: keep it
    default:
        return {};
    }
}

std::string ResultMessage(RefreshResult result) {
    switch (result) {
    case RefreshResult::NoDevice:
        return "Cannot get the device info";
    case RefreshResult::SocketFailed:
        return "Cannot open a UDP socket!";
    default:
        return {};
    }
}

} // namespace orvane

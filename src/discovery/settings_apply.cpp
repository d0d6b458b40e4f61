/*
 * Moves network settings between a device's record in the list and the terminal itself, over a UDP
 * socket opened for each call. Apply changes the record first and then sends it; refresh has the
 * record filled from the terminal's answer. The views are told after the exchange, and the outcome
 * goes back as an enum that ResultMessage turns into text. The two worker functions run the same
 * calls inside one shared progress display.
 */
#include "discovery/settings_apply.h"

#include "core/format_text.h"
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
    // A recorded mode of -1 stands for no RS485 mode; with the flag false, ApplyNetworkSettings
    // leaves the record's mode alone.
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
    // A parent ID of 0 marks a main device, which is its own path.
    if (device->parentId != 0) {
        path = list.FindDevice(device->parentId);
        if (!path)
            return ApplyResult::NoDevice;
    }
    // Copied before the edit is stored, because for a main device `path` and `device` are the same
    // record. If the edit changes the port from 5000 to 6000, this exchange still uses 5000, and
    // the old address likewise.
    const std::int32_t pathPort = path->port;
    const std::uint32_t pathAddress = path->ipAddress;

    device->dhcp = edit.dhcp;
    device->port = edit.port;
    // With DHCP on, the record keeps its three old addresses whatever the edit holds.
    if (edit.dhcp == 0) {
        device->ipAddress = edit.ipAddress;
        device->subnetMask = edit.subnetMask;
        device->gateway = edit.gateway;
    }
    device->serverMode = edit.serverMode;
    device->serverPort = edit.serverPort;
    device->timeSync = edit.timeSync;
    // An edit from EditOf carries 0 here when the server mode is off, so applying it unchanged
    // clears the stored server address.
    device->serverIp = edit.serverIp;
    if (edit.rs485Enabled)
        device->rs485Mode = edit.rs485Mode;

    UdpSocket socket;
    if (OpenUdpSocket(localAddress, static_cast<std::uint16_t>(pathPort), socket) != 0)
        return ApplyResult::SocketFailed;
    socket.SetTargets(targets);
    if (WriteNetworkConfig(*device, socket, pathAddress) != 0)
        return ApplyResult::WriteFailed;
    views.UpdateDeviceRow(device->RowCopy());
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
    // Cleared before the read, so that a status left by an earlier attempt is not carried into
    // this one.
    device->status = 0;
    const int rc = ReadNetworkConfig(*device, socket);
    // The views are updated whether or not the terminal answered; `rc` only selects the result
    // returned.
    views.UpdateDeviceRow(device->RowCopy());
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
    // Written and NoDevice end up here, and the empty text means RunAsWorker opens no message box.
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

namespace {

// What both workers do around their operation: the one-step progress display, the result's
// message, the end.
template <class Operation>
auto RunAsWorker(WorkerHost& host, std::string_view caption, const std::string& line1,
                 Operation operation) {
    host.SetCaption(caption);
    host.EnableStop(false); // one exchange: nothing to stop between
    host.SetStatusLine1(line1);
    host.SetMarquee(true);
    // Runs to its end on the calling thread; the enum type it returns picks the ResultMessage
    // overload.
    const auto result = operation();
    if (const std::string message = ResultMessage(result); !message.empty())
        host.MessageBox(message);
    host.Finish();
    return result;
}

} // namespace

ApplyResult ApplySettingsWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                                std::uint32_t deviceId, const SettingsEdit& edit,
                                const std::string& localAddress, const UdpTargets& targets) {
    // Capturing by reference is enough, since RunAsWorker calls the operation before it returns
    // and keeps no copy.
    return RunAsWorker(
        host, "Apply Network Settings",
        FormatText("Writing the network settings of Device %u.", deviceId),
        [&] { return ApplyNetworkSettings(list, deviceId, edit, localAddress, views, targets); });
}

RefreshResult RefreshSettingsWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                                    std::uint32_t deviceId, const std::string& localAddress,
                                    const UdpTargets& targets) {
    return RunAsWorker(
        host, "Refresh Network Settings",
        FormatText("Reading the network settings of Device %u.", deviceId),
        [&] { return RefreshNetworkSettings(list, deviceId, localAddress, views, targets); });
}

} // namespace orvane

#include "discovery/search_workers.h"

#include <cstdio>
#include <memory>

#include "core/format_text.h"
#include "core/host_texts.h"
#include "core/ipv4_text.h"
#include "link/udp/discovery.h"
#include "registry/network_config.h"

namespace orvane {

int OpenWorkerSocket(const DiscoveryEndpoint& endpoint, UdpSocket& socket) {
    const int rc = OpenUdpSocket(endpoint.localAddress, kTerminalUdpPort, socket);
    if (rc == 0)
        socket.SetTargets(endpoint.targets);
    return rc;
}

int OpenWorkerSockets(const DiscoveryEndpoint& endpoint, AdapterSockets& sockets) {
    if (endpoint.adapterAddresses.empty())
        return sockets.Open({endpoint.localAddress}, endpoint.targets);
    return sockets.Open(endpoint.adapterAddresses, endpoint.targets);
}

int MergeSearchReplies(CDeviceList& list, UdpSocket& socket) {
    AdapterSockets sockets;
    sockets.Adopt(socket);
    return MergeSearchReplies(list, sockets);
}

void ReadPendingConfigurations(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                               UdpSocket& socket) {
    AdapterSockets sockets;
    sockets.Adopt(socket);
    ReadPendingConfigurations(host, views, list, sockets);
}

void ReadPendingConfigurations(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                               AdapterSockets& sockets) {
    auto slots = list.Slots();
    int done = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (host.StopRequested()) {
            // The devices left unread show that their configuration is unknown.
            for (std::size_t k = i; k < slots.size(); ++k) {
                DeviceSlot& rest = slots[k];
                if (!rest.inUse || !rest.configPending)
                    continue;
                rest.mainInfo.status = DEVICE_CANNOT_READ_CONFIG;
                views.UpdateDeviceRow(rest.mainInfo.RowCopy());
                rest.configPending = 0;
            }
            break;
        }
        DeviceSlot& slot = slots[i];
        if (!slot.inUse)
            continue;
        ++done;
        if (slot.configPending) {
            DeviceInfo& d = slot.mainInfo;
            host.SetStatusLine3(FormatText("Reading the configuration of Device %u at %s.",
                                           d.deviceId, FormatIpv4(d.ipAddress).c_str()));
            // The result shows in the device's status.
            (void)ReadNetworkConfig(d, sockets.For(d));
            views.UpdateDeviceRow(d.RowCopy());
            slot.configPending = 0;
        }
        host.SetProgressPosition(done);
    }

    host.SetProgressPosition(0);
    views.ClearForm();
    views.RebuildDeviceTree();
}

int SearchWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                 const DiscoveryEndpoint& endpoint) {
    host.SetCaption("Search");
    host.EnableStop(false);
    host.SetStatusLine1("Searching devices in a subnet.");
    host.SetMarquee(true);

    AdapterSockets sockets;
    const int rc = OpenWorkerSockets(endpoint, sockets);
    if (rc != 0) {
        host.MessageBox(FormatText("Cannot open the UDP socket: %d", rc));
    } else {
        const int replies = MergeSearchReplies(list, sockets);
        host.SetStatusLine2("Found " + CountText(host.Voice(), replies, "device", "devices") + ".");
        views.RebuildList();
        host.SetMarquee(false);
        host.SetProgressRange(static_cast<std::uint16_t>(list.DeviceCount()));
        host.EnableStop(true);

        ReadPendingConfigurations(host, views, list, sockets);
        sockets.Close();
    }
    host.Finish();
    return 0;
}

int RefreshWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                  const DiscoveryEndpoint& endpoint) {
    host.SetCaption("Refresh");
    host.SetStatusLine1("Re-reading the network configurations.");
    host.SetMarquee(true);

    AdapterSockets sockets;
    const int rc = OpenWorkerSockets(endpoint, sockets);
    if (rc != 0) {
        host.MessageBox(FormatText("Cannot refresh the device list: %d", rc));
    } else {
        host.SetMarquee(false);
        host.SetProgressRange(static_cast<std::uint16_t>(list.DeviceCount()));
        int done = 0;
        for (auto& slot : list.Slots()) {
            if (host.StopRequested())
                break;
            if (!slot.inUse)
                continue;
            ++done;
            DeviceInfo& d = slot.mainInfo;
            host.SetStatusLine2(FormatText("Reading the configuration of Device %u at %s",
                                           d.deviceId, FormatIpv4(d.ipAddress).c_str()));
            d.status = 0;
            (void)ReadNetworkConfig(d, sockets.For(d));
            views.UpdateDeviceRow(d.RowCopy());
            slot.configPending = 0;
            host.SetProgressPosition(done);
        }
        sockets.Close();
        views.RebuildList();
    }
    host.Finish();
    return 0;
}

} // namespace orvane

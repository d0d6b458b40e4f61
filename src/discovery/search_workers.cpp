/*
 * Runs the search and refresh jobs behind a progress window, reporting through WorkerHost and
 * redrawing through ViewHooks. SearchWorker merges the replies into the device list, rebuilds the
 * view and then reads the configurations marked as pending. RefreshWorker sends no search and
 * re-reads each device already listed. Both use one socket for the whole job and change the list's
 * slots in place.
 */
#include "discovery/search_workers.h"

#include <cstdio>
#include <memory>

#include "core/format_text.h"
#include "core/host_texts.h"
#include "core/ipv4_text.h"
#include "link/udp/discovery.h"
#include "registry/network_config.h"

namespace orvane {

void TakeSearchEntry(DeviceInfo& d, const SearchEntry& e) {
    d.deviceId = e.deviceId;
    d.deviceType = e.deviceType;
    d.ipAddress = e.address;
    d.port = e.port;
    d.dhcp = e.dhcp;
    d.serverMode = e.useServer;
    d.serverIp = e.serverAddress;
    // A search entry carries none of the values below, so those of an earlier read are dropped
    // instead of passing for current ones. Mask and gateway are not touched here.
    d.modelText = {};
    d.firmwareText = {};
    d.serverPort = -1;
    d.rs485Mode = -1;
}

int OpenWorkerSocket(const DiscoveryEndpoint& endpoint, UdpSocket& socket) {
    // Binds the fixed terminal port, unlike a provisioning run, which lets the system pick one.
    // The targets are set only on a socket that opened.
    const int rc = OpenUdpSocket(endpoint.localAddress, kTerminalUdpPort, socket);
    if (rc == 0)
        socket.SetTargets(endpoint.targets);
    return rc;
}

int MergeSearchReplies(CDeviceList& list, UdpSocket& socket) {
    // The search owns its reply buffer and sender.
    const auto packet = std::make_unique<IPPacket>();
    Ipv4Endpoint sender;
    const auto results = std::make_unique<SearchResults>();
    (void)SearchSubnet(socket, *packet, sender, *results);

    for (std::size_t r = 0; r < results->count; ++r) {
        const SearchEntry& entry = results->entries[r];
        DeviceSlot* found = nullptr;
        // Matching is by device ID alone, so a device that comes back with another address updates
        // its slot instead of adding a second one.
        for (auto& slot : list.Slots()) {
            if (slot.inUse && slot.mainInfo.deviceId == entry.deviceId) {
                found = &slot;
                break;
            }
        }
        if (found) {
            // Found again: read it again; until then its settings are not known.
            found->configPending = 1;
            TakeSearchEntry(found->mainInfo, entry);
            found->mainInfo.status = DEVICE_CANNOT_READ_CONFIG;
            continue;
        }
        DeviceInfo d;
        TakeSearchEntry(d, entry);
        (void)list.AddDevice(std::move(d)); // a full list drops the device
    }
    // Counts replies, not new devices: those found again and those a full list dropped are
    // included.
    return static_cast<int>(results->count);
}

void ReadPendingConfigurations(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                               UdpSocket& socket) {
    auto slots = list.Slots();
    int done = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Asked between devices, so a read under way is finished first. Slot `i` is still unread
        // at this point, which is why the marking starts with it.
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
        // Counts devices that need no reading too, because the progress range is the whole device
        // count: with 5 listed and 2 pending the bar still ends at 5.
        ++done;
        if (slot.configPending) {
            DeviceInfo& d = slot.mainInfo;
            host.SetStatusLine3(FormatText("Reading the configuration of Device %u at %s.",
                                           d.deviceId, FormatIpv4(d.ipAddress).c_str()));
            (void)ReadNetworkConfig(d, socket); // the result shows in the device's status
            views.UpdateDeviceRow(d.RowCopy());
            slot.configPending = 0;
        }
        host.SetProgressPosition(done);
    }

    // Reached after a stop as well, so the form and the tree are brought up to date either way.
    host.SetProgressPosition(0);
    views.ClearForm();
    views.RebuildDeviceTree();
}

int SearchWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                 const DiscoveryEndpoint& endpoint) {
    host.SetCaption("Search");
    // The search itself never asks for a stop; the button is enabled just before the reading loop,
    // which does.
    host.EnableStop(false);
    host.SetStatusLine1("Searching devices in a subnet.");
    host.SetMarquee(true);

    UdpSocket socket;
    const int rc = OpenWorkerSocket(endpoint, socket);
    if (rc != 0) {
        host.MessageBox(FormatText("Cannot open the UDP socket: %d", rc));
    } else {
        const int replies = MergeSearchReplies(list, socket);
        host.SetStatusLine2("Found " + CountText(host.Voice(), replies, "device", "devices") + ".");
        // Comes before the reading, so that newly found devices are in the view when their rows
        // are updated one by one.
        views.RebuildList();
        host.SetMarquee(false);
        host.SetProgressRange(static_cast<std::uint16_t>(list.DeviceCount()));
        host.EnableStop(true);

        ReadPendingConfigurations(host, views, list, socket);
        socket.Close();
    }
    // Runs on the failure path too. The return value is 0 either way, so only the message box
    // tells of a socket that did not open.
    host.Finish();
    return 0;
}

int RefreshWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                  const DiscoveryEndpoint& endpoint) {
    host.SetCaption("Refresh");
    host.SetStatusLine1("Re-reading the network configurations.");
    host.SetMarquee(true);

    UdpSocket socket;
    const int rc = OpenWorkerSocket(endpoint, socket);
    if (rc != 0) {
        host.MessageBox(FormatText("Cannot refresh the device list: %d", rc));
    } else {
        host.SetMarquee(false);
        host.SetProgressRange(static_cast<std::uint16_t>(list.DeviceCount()));
        int done = 0;
        for (auto& slot : list.Slots()) {
            // Devices not reached keep their earlier status and pending mark, whereas a stopped
            // search marks its unread ones as not readable.
            if (host.StopRequested())
                break;
            if (!slot.inUse)
                continue;
            ++done;
            DeviceInfo& d = slot.mainInfo;
            host.SetStatusLine2(FormatText("Reading the configuration of Device %u at %s",
                                           d.deviceId, FormatIpv4(d.ipAddress).c_str()));
            // Clears the outcome of an earlier read before the new one, whose own return value is
            // not used.
            d.status = 0;
            (void)ReadNetworkConfig(d, socket);
            views.UpdateDeviceRow(d.RowCopy());
            slot.configPending = 0;
            host.SetProgressPosition(done);
        }
        socket.Close();
        views.RebuildList();
    }
    host.Finish();
    return 0;
}

} // namespace orvane

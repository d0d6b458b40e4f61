/*
 * Changes the device list first and then has the views catch up, so that they redraw from the list
 * as it now stands. AddDeviceWorker wraps AddDevice with what the user sees of a wait: caption,
 * status line, marquee and closing message. The two delete functions differ in the list view:
 * DeleteAllDevices rebuilds it, DeleteDevices leaves its rows to the caller.
 */
#include "discovery/list_management.h"

#include "core/format_text.h"
#include "core/ipv4_text.h"

namespace orvane {

int AddDevice(CDeviceList& list, std::string_view localAddress, std::uint32_t address,
              std::uint16_t port, ViewHooks& views, DeviceSlot** added, const Clock& clock,
              bool* wasListed) {
    const int rc = AddDeviceByAddress(list, localAddress, address, port, added, clock, wasListed);
    if (rc == 0) {
        views.RebuildList();
        views.RebuildDeviceTree();
    }
    return rc;
}

int AddDeviceWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                    std::string_view localAddress, std::uint32_t address, std::uint16_t port,
                    DeviceSlot** added) {
    host.SetCaption("Add Device");
    host.EnableStop(false); // one exchange: nothing to stop between
    host.SetStatusLine1(FormatText("Adding the device at %s, port %u.", FormatIpv4(address).c_str(),
                                   static_cast<unsigned>(port)));
    host.SetMarquee(true);
    // A local slot is passed on, not `added`, because the notice below needs the slot even when
    // the caller passed null.
    DeviceSlot* slot = nullptr;
    bool wasListed = false;
    const int rc =
        AddDevice(list, localAddress, address, port, views, &slot, RealClock(), &wasListed);
    if (added)
        *added = slot;
    // A result of 0 can still leave no slot, as with a full list, so the notice tests `slot`
    // before reading the ID.
    if (rc != 0)
        host.MessageBox(kAddFailedMessage);
    else if (wasListed && slot)
        host.LogErrorLine(FormatText(kMsgAddUpdatedRow, slot->mainInfo.deviceId));
    host.Finish();
    return rc;
}

DeleteOutcome DeleteDevices(CDeviceList& list, std::span<const std::uint32_t> ids,
                            ViewHooks& views) {
    DeleteOutcome outcome;
    for (const std::uint32_t id : ids) {
        // An ID of 0 is one device's, not the request to delete every device.
        if (list.DeleteOneDevice(id) != 0)
            outcome.notListed.push_back(id);
        ++outcome.rows;
    }
    // An empty `ids` leaves the form and the tree untouched.
    if (outcome.rows > 0) {
        views.ClearForm();
        views.RebuildDeviceTree();
    }
    return outcome;
}

void DeleteAllDevices(CDeviceList& list, ViewHooks& views) {
    (void)list.DeleteDevice(0); // deleting every device cannot fail
    views.RebuildList();
    views.ClearForm();
    views.RebuildDeviceTree();
}

} // namespace orvane

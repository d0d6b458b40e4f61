#pragma once
// Managing the device list by hand: Add (a device by its address), Delete (the devices of the
// selected rows) and Delete All, with what each does to the views.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/worker_host.h"
#include "discovery/view_hooks.h"
#include "registry/add_device.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr std::string_view kAddFailedMessage = "Cannot find the device!";
// Add of a device that is listed already: its row was updated (a "%u" for its ID).
inline constexpr const char* kMsgAddUpdatedRow =
    "Device %u was already listed; its row was updated.";

// The Add dialog's device types and the command port each puts into the port box.
struct AddDeviceType {
    std::string_view name;
    std::uint16_t port;
};
inline constexpr std::array<AddDeviceType, 2> kAddDeviceTypes = {{
    {"Ostrand/Calvet/Yorrin", 1470},
    {"Torvin/Mashel/Grendo", 1471},
}};

// Add: AddDeviceByAddress (a listed device updates its row); on success the list and the
// device tree are rebuilt (also when the list was full and nothing was added). Returns its
// result; a result other than 0 is shown as kAddFailedMessage.
[[nodiscard]] int AddDevice(CDeviceList& list, std::string_view localAddress, std::uint32_t address,
                            std::uint16_t port, ViewHooks& views, DeviceSlot** added = nullptr,
                            const Clock& clock = RealClock(), bool* wasListed = nullptr);

// Add as a worker, since it waits on the network: caption "Add Device", status line 1 "Adding
// the device at %s, port %u.", a marquee; AddDevice; kAddFailedMessage in a message box when
// it failed, kMsgAddUpdatedRow as a notice (LogErrorLine) when the device was listed; Finish.
// Returns AddDevice's result; `added` as AddDevice gives it.
[[nodiscard]] int AddDeviceWorker(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                                  std::string_view localAddress, std::uint32_t address,
                                  std::uint16_t port, DeviceSlot** added = nullptr);

struct DeleteOutcome {
    int rows = 0;                         // rows deleted: one per ID given
    std::vector<std::uint32_t> notListed; // IDs that no listed device had
};

// Delete: the device of each selected row, by its ID, in the order given; each ID deletes the
// first device that has it (a main device with its slaves, or a slave), ID 0 included. After
// at least one row the settings form is cleared and the device tree rebuilt; the caller's
// view removes the rows itself.
DeleteOutcome DeleteDevices(CDeviceList& list, std::span<const std::uint32_t> ids,
                            ViewHooks& views);

// Delete All: every device; the list is rebuilt, the form cleared and the tree rebuilt.
void DeleteAllDevices(CDeviceList& list, ViewHooks& views);

} // namespace orvane

#pragma once
// Running a checked provisioning plan: each device's network record is written through the
// discovery exchange (broadcast, chosen by device ID, so it reaches a device whatever its
// current subnet), then the other blocks the plan touches (the RS485 mode, as apply-to-others
// writes it), then the record is read back and every planned field compared.
//
// Several devices are worked on at once, each on a UDP socket of its own bound to the local
// address and a port the system picks, so no two exchanges share a socket or a port. The run
// works on the copies the plan holds and never touches the device list: a window drives it
// from a worker thread and puts the results into the list afterwards (ApplyProvisionResults).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "discovery/provision_plan.h"
#include "link/udp/udp_socket.h"
#include "registry/device_list.h"

namespace orvane {

inline constexpr unsigned kDefaultProvisionJobs = 8;
inline constexpr unsigned kMaxProvisionJobs = 64;

enum class ProvisionState {
    Unchanged,   // "unchanged": already at its target, nothing sent
    Done,        // "done": written, read back equal
    NotVerified, // "written, not verified": the write was taken, two read-backs went unanswered
    Refused,     // "refused": the code says why, or the fields read back otherwise
    NotRun,      // "not written": the run was stopped before this device
};

// "unchanged", "done", "written, not verified", "refused", "not written".
std::string_view ProvisionStateText(ProvisionState state);

struct ProvisionResult {
    std::uint32_t deviceId = 0;
    ProvisionState state = ProvisionState::NotRun;
    int code = 0;                      // Refused: the code of what failed (0 for a mismatch)
    std::vector<PlanField> mismatched; // Refused: the fields read back other than written
    bool written = false;              // the device took a write (the list should follow it)
    bool readBack = false;             // `device` holds what the device reported
    DeviceInfo device;                 // the device after the run: read back, or as planned
};

// The result as one line's text: "done", "refused: -112 (no TCP connection within 2 seconds)",
// "refused: read back other values: mask, gateway".
std::string ProvisionResultText(const ProvisionResult& result);

// Where the run's sockets and connections come from and where they go.
struct ProvisionEndpoint {
    std::string localAddress;     // dotted text
    UdpTargets udpTargets;        // loopback fakes in unit tests
    const Clock* clock = nullptr; // the real clock when null
};

// What a run tells as it goes; calls come from the working threads, one at a time.
struct ProvisionProgress {
    std::function<void(std::uint32_t deviceId)> started;
    std::function<void(const ProvisionResult& result)> finished;
};

// Works on every device of `plan` (DevicePlan::Unchanged ones are reported at once and not
// sent anything), `jobs` at a time. Once `stop` says so no further device is started; the
// devices already started are finished. Returns one result per device of `plan`, in its order.
std::vector<ProvisionResult> RunProvision(const std::vector<DevicePlan>& plan,
                                          const ProvisionEndpoint& endpoint, unsigned jobs,
                                          const std::function<bool()>& stop,
                                          const ProvisionProgress& progress = {});

// Puts what the devices now hold into the list: a device that took a write takes the values
// read back (its address, mask, gateway, port, DHCP and server settings), or the planned ones
// when the read-back did not answer, and the RS485 mode written. The others stay as listed.
// Returns whether the list changed.
bool ApplyProvisionResults(CDeviceList& list, const std::vector<ProvisionResult>& results);

// The progress line of a device being written: "Writing the network settings of Device %u."
std::string ProvisionStartedLine(std::uint32_t deviceId);

// What a device that took its settings but did not answer the read-back means: "Device %u
// took the settings but did not answer when they were read back; refresh it later".
std::string NotVerifiedText(std::uint32_t deviceId);

// Whether every device is done or unchanged.
bool ProvisionSucceeded(const std::vector<ProvisionResult>& results);

// The result table: "Device  Result" and a line per device, in the plan's order.
std::vector<std::string> ResultTableLines(const std::vector<ProvisionResult>& results);

// The result table as CSV (CRLF): id, result, code, reason, then the plan columns as the
// device now holds them.
std::string ProvisionReportCsv(const std::vector<ProvisionResult>& results);

// Writes ProvisionReportCsv to `path` through a replacement file. 0 or a file code.
[[nodiscard]] int SaveProvisionReport(const std::vector<ProvisionResult>& results,
                                      const std::filesystem::path& path);

} // namespace orvane

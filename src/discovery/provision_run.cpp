/*
 * Carries out a checked plan against the devices and reports how each one fared. RunProvision
 * shares the devices out to a few threads; each calls ProvisionOne, which reads the device's
 * network record, lays the planned fields over it, writes it, applies the RS485 mode where it
 * changes and reads the record back. The outcome travels in a ProvisionResult, whose `written` and
 * `device` later tell ApplyProvisionResults what to copy into the list. The text and CSV functions
 * turn the same results into output and send nothing.
 */
#include "discovery/provision_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/csv_field.h"
#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/message_reason.h"
#include "core/result_codes.h"
#include "core/text_file.h"
#include "discovery/apply_to_device.h"
#include "link/udp/discovery.h"

namespace orvane {
namespace {

constexpr int kReadBackAttempts = 2;

// The fields the network record carries; the RS485 mode lives in a configuration block.
bool InNetworkRecord(PlanField field) {
    // Any field but the RS485 mode counts as part of the record, so a new plan column does too
    // until it is excluded here; PutPlanned and TakeRecord would then have to carry it as well.
    return field != PlanField::Rs485;
}

// Puts the planned fields of `target` into `record`; the others keep what the device holds.
void PutPlanned(const PlanValues& values, const DeviceInfo& target, NetworkRecord108& record) {
    // `values` only decides whether a field is planned; the number comes from `target`. A planned
    // field that equals the listed one is therefore still put into the record and compared after
    // the read-back.
    if (values.ip)
        record.SetIpAddress(FormatIpv4(target.ipAddress));
    if (values.mask)
        record.SetSubnetMask(FormatIpv4(target.subnetMask));
    if (values.gateway)
        record.SetGateway(FormatIpv4(target.gateway));
    // The cast keeps the low 16 bits, so the target must already lie in 0 to 65535: 70000 would go
    // out as 4464.
    if (values.port)
        record.SetTcpPort(static_cast<std::uint16_t>(target.port));
    if (values.dhcp)
        record.SetDhcp(static_cast<std::uint8_t>(target.dhcp));
    if (values.server)
        record.SetServerMode(static_cast<std::uint8_t>(target.serverMode));
    if (values.serverIp)
        record.SetServerAddress(FormatIpv4(target.serverIp));
    if (values.serverPort)
        record.SetServerPort(static_cast<std::uint16_t>(target.serverPort));
}

// `device` with the network record's values (as ReadNetworkConfig takes them, and the address).
void TakeRecord(const NetworkRecord108& record, DeviceInfo& device) {
    // The record gives its addresses as text, and InetAddr turns them back into the numeric form
    // DeviceInfo holds. `rs485Mode` is left alone because the record has no such value.
    device.ipAddress = InetAddr(record.IpAddress());
    device.subnetMask = InetAddr(record.SubnetMask());
    device.gateway = InetAddr(record.Gateway());
    device.port = record.TcpPort();
    device.dhcp = record.Dhcp();
    device.serverMode = record.ServerMode();
    device.serverIp = InetAddr(record.ServerAddress());
    device.serverPort = record.ServerPort();
}

// Works on a copy of the caller's result, so `written`, `device` and `mismatched` keep what was
// set before the failure.
ProvisionResult Refused(ProvisionResult result, int code) {
    result.state = ProvisionState::Refused;
    result.code = code;
    return result;
}

// Writes, then reads back, one device.
ProvisionResult ProvisionOne(const DevicePlan& plan, const ProvisionEndpoint& endpoint) {
    ProvisionResult result;
    result.deviceId = plan.deviceId;
    result.device = plan.current;
    if (plan.Unchanged()) {
        result.state = ProvisionState::Unchanged;
        return result;
    }
    // Taken from `changes`, not `values`: a plan that merely repeats the listed network settings
    // causes no record write.
    const bool networkChanges =
        std::any_of(plan.changes.begin(), plan.changes.end(), InNetworkRecord);
    const bool rs485Changes =
        std::find(plan.changes.begin(), plan.changes.end(), PlanField::Rs485) != plan.changes.end();

    // A port of its own: the replies to this device's exchange come to this socket alone.
    UdpSocket socket;
    // Up to the end of the record write a failure returns with `written` false and `device` as
    // listed, so the list is not altered for it.
    if (const int rc = OpenUdpSocket(endpoint.localAddress, 0, socket); rc != 0)
        return Refused(result, rc);
    socket.SetTargets(endpoint.udpTargets);
    if (endpoint.clock)
        socket.SetClock(*endpoint.clock);

    NetworkRecord108 record;
    if (networkChanges) {
        // The record is read afresh because the write sends it whole: fields outside the plan go
        // back as the device has just reported them, even if the list is out of date.
        if (const int rc = ReadNetConfigDiscovery(socket, plan.deviceId, record); rc != 0)
            return Refused(result, rc);
        PutPlanned(plan.values, plan.target, record);
        if (const int rc = WriteNetConfigDiscovery(socket, plan.deviceId, record); rc != 0)
            return Refused(result, rc);
    }
    // From here on the device holds the written values, whatever comes next.
    result.written = networkChanges;
    // The target supplies the RS485 mode and whatever else the record lacks; TakeRecord then
    // replaces the network values with those actually sent.
    result.device = plan.target;
    if (networkChanges)
        TakeRecord(record, result.device);

    if (rs485Changes) {
        // Reached at its new address, over the transport its status allows.
        CDeviceList one;
        // ApplyToDevice gets a list of one, holding the device as it stands now: network values
        // already new, RS485 mode still the old one.
        DeviceInfo target = result.device;
        target.rs485Mode = plan.current.rs485Mode;
        (void)one.AddDevice(target);
        ApplyEndpoint applyEndpoint;
        applyEndpoint.localAddress = endpoint.localAddress;
        applyEndpoint.udpLocalPort = 0;
        applyEndpoint.udpTargets = endpoint.udpTargets;
        applyEndpoint.clock = endpoint.clock;
        ApplyOptions rs485;
        rs485.rs485 = true;
        if (const int rc = ApplyToDevice(one, plan.target, rs485, plan.deviceId, applyEndpoint);
            rc != 0) {
            // Only the RS485 mode goes back to the listed one. If the record was written before,
            // `written` is still true and the list takes the new address even though the result is
            // refused.
            result.device.rs485Mode = plan.current.rs485Mode;
            return Refused(result, rc);
        }
        result.written = true;
    }
    if (!networkChanges) {
        // The block write is acknowledged only once the block was taken whole.
        result.state = ProvisionState::Done;
        return result;
    }

    // A terminal that takes a new address may miss a request while it moves there: the
    // read-back is asked twice before the write counts as not verified.
    NetworkRecord108 back;
    bool answered = false;
    for (int attempt = 0; attempt < kReadBackAttempts && !answered; ++attempt)
        answered = ReadNetConfigDiscovery(socket, plan.deviceId, back) == 0;
    // `device` keeps the values sent and `written` is true, so the list follows them although the
    // device has not confirmed them.
    if (!answered) {
        result.state = ProvisionState::NotVerified;
        return result;
    }
    TakeRecord(back, result.device);
    result.readBack = true;
    for (const PlanField field : kPlanFields) {
        if (InNetworkRecord(field) && plan.values.Has(field) &&
            PlanFieldText(field, result.device) != PlanFieldText(field, plan.target))
            result.mismatched.push_back(field);
    }
    // Code 0 together with a filled `mismatched` is how the text and CSV functions tell this
    // refusal from a failed call. `device` already holds the values read back.
    if (!result.mismatched.empty())
        return Refused(result, 0);
    result.state = ProvisionState::Done;
    return result;
}

} // namespace

std::string_view ProvisionStateText(ProvisionState state) {
    switch (state) {
    case ProvisionState::Unchanged:
        return "unchanged";
    case ProvisionState::Done:
        return "done";
    case ProvisionState::NotVerified:
        return "written, not verified";
    case ProvisionState::Refused:
        return "refused";
    case ProvisionState::NotRun:
        return "not written";
    }
    return {};
}

std::string ProvisionResultText(const ProvisionResult& result) {
    std::string text(ProvisionStateText(result.state));
    if (result.state != ProvisionState::Refused)
        return text;
    // For code -112 the text is "refused: -112" before WithReason gets it.
    if (result.mismatched.empty())
        return WithReason(text + FormatText(": %d", result.code));
    text += ": read back other values:";
    for (std::size_t i = 0; i < result.mismatched.size(); ++i)
        text += (i == 0 ? " " : ", ") + std::string(PlanFieldName(result.mismatched[i]));
    return text;
}

std::vector<ProvisionResult> RunProvision(const std::vector<DevicePlan>& plan,
                                          const ProvisionEndpoint& endpoint, unsigned jobs,
                                          const std::function<bool()>& stop,
                                          const ProvisionProgress& progress) {
    // Sized once before the threads start. Each thread writes only the element whose index it
    // drew, so the results need no lock, but the vector must not grow during the run.
    std::vector<ProvisionResult> results(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        results[i].deviceId = plan[i].deviceId;
        results[i].device = plan[i].current;
    }
    std::mutex lock; // the progress calls
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands out each index once, so a slow device holds up only its own
        // thread.
        for (std::size_t i = next++; i < plan.size(); i = next++) {
            // `stop` is called without the lock, possibly by several threads at once, and must
            // allow that. Like the progress calls it runs outside the try, so it must not throw.
            if (stop && stop())
                continue; // stays "not written"
            if (!plan[i].Unchanged() && progress.started) {
                const std::lock_guard<std::mutex> hold(lock);
                progress.started(plan[i].deviceId);
            }
            try {
                // ProvisionOne builds its own result, so after an exception this element still has
                // `written` false and the listed device.
                results[i] = ProvisionOne(plan[i], endpoint);
            } catch (const std::exception&) {
                // Nothing is known of what the device took; the others go on.
                results[i].state = ProvisionState::Refused;
                results[i].code = kErrNoBuffer;
            }
            if (progress.finished) {
                const std::lock_guard<std::mutex> hold(lock);
                progress.finished(results[i]);
            }
        }
    };
    const std::size_t toWrite = static_cast<std::size_t>(std::count_if(
        plan.begin(), plan.end(), [](const DevicePlan& d) { return !d.Unchanged(); }));
    // Unchanged devices need no thread of their own. With 8 jobs and 3 devices to write, 3 threads
    // run; 200 jobs and 100 devices give 64; 0 jobs, or nothing to write, still gives 1.
    const unsigned threads = static_cast<unsigned>(std::clamp<std::size_t>(
        std::min<std::size_t>(std::max(jobs, 1u), toWrite), 1, kMaxProvisionJobs));
    std::vector<std::jthread> pool;
    // Starts at 1 because the calling thread works too; progress calls can therefore also come on
    // the caller's thread.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    pool.clear(); // joins
    return results;
}

bool ApplyProvisionResults(CDeviceList& list, const std::vector<ProvisionResult>& results) {
    bool changed = false;
    for (const ProvisionResult& result : results) {
        // Looked up by ID, so a device that has left the list since the plan was made is passed
        // over. `written` decides, not the state: a mismatch is refused, yet its read-back values
        // are taken.
        DeviceInfo* device = list.FindDevice(result.deviceId);
        if (!result.written || !device)
            continue;
        const DeviceInfo& now = result.device;
        device->ipAddress = now.ipAddress;
        device->subnetMask = now.subnetMask;
        device->gateway = now.gateway;
        device->port = now.port;
        device->dhcp = now.dhcp;
        device->serverMode = now.serverMode;
        device->serverIp = now.serverIp;
        device->serverPort = now.serverPort;
        device->rs485Mode = now.rs485Mode;
        changed = true;
    }
    return changed;
}

std::string ProvisionStartedLine(std::uint32_t deviceId) {
    return FormatText("Writing the network settings of Device %u.", deviceId);
}

std::string NotVerifiedText(std::uint32_t deviceId) {
    return FormatText("Device %u took the settings but did not answer when they were read back; "
                      "refresh it later",
                      deviceId);
}

bool ProvisionSucceeded(const std::vector<ProvisionResult>& results) {
    // A device not verified or not run counts as a failure; an empty result list counts as
    // success.
    return std::all_of(results.begin(), results.end(), [](const ProvisionResult& r) {
        return r.state == ProvisionState::Done || r.state == ProvisionState::Unchanged;
    });
}

std::vector<std::string> ResultTableLines(const std::vector<ProvisionResult>& results) {
    std::vector<std::string> lines;
    // Ten characters hold the longest 32-bit ID, 4294967295, so the second column stays aligned.
    lines.push_back(FormatText("%-10s  %s", "Device", "Result"));
    for (const ProvisionResult& result : results) {
        lines.push_back(FormatText("%-10s  %s", std::to_string(result.deviceId).c_str(),
                                   ProvisionResultText(result).c_str()));
    }
    return lines;
}

std::string ProvisionReportCsv(const std::vector<ProvisionResult>& results) {
    std::string text = "id,result,code,reason";
    for (const PlanField field : kPlanFields) {
        text.push_back(',');
        AppendCsvField(PlanFieldName(field), text);
    }
    text.append("\r\n");
    for (const ProvisionResult& result : results) {
        text.append(std::to_string(result.deviceId));
        text.push_back(',');
        AppendCsvField(ProvisionStateText(result.state), text);
        text.push_back(',');
        // Each branch adds exactly one comma between code and reason, which keeps the plan columns
        // under their headers. A done device 7 starts "7,done,,," followed by its address.
        if (result.state == ProvisionState::Refused && result.mismatched.empty()) {
            text.append(std::to_string(result.code));
            text.push_back(',');
            AppendCsvField(ResultText(result.code), text);
        } else if (result.state == ProvisionState::Refused) {
            text.push_back(',');
            const std::string why = ProvisionResultText(result);
            // Cuts at the first ": ", turning "refused: read back other values: mask" into "read
            // back other values: mask". This relies on the mismatch text having that separator
            // right after the state.
            AppendCsvField(std::string_view(why).substr(why.find(": ") + 2), text);
        } else {
            text.push_back(',');
        }
        for (const PlanField field : kPlanFields) {
            text.push_back(',');
            AppendCsvField(PlanFieldText(field, result.device), text);
        }
        text.append("\r\n");
    }
    return text;
}

int SaveProvisionReport(const std::vector<ProvisionResult>& results,
                        const std::filesystem::path& path) {
    return SaveTextFile(path, ProvisionReportCsv(results));
}

} // namespace orvane

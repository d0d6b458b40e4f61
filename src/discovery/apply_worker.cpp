/*
 * Offers the possible targets as a tree, then applies the source's settings to the checked ones,
 * one after another. ApplyWorker narrows the options once, runs the connectable group before the
 * unconnectable one, and hands each device to ApplyToDevice. A failure is recorded as that
 * device's outcome and the run goes on; only a stop request ends it early.
 */
#include "discovery/apply_worker.h"

#include "core/format_text.h"
#include <chrono>

namespace orvane {
namespace {

constexpr std::chrono::seconds kUnconnectablePause{1};

} // namespace

std::string ApplyCaption(std::uint32_t sourceId) {
    return FormatText("Apply Settings of Device %u to Others", sourceId);
}

DeviceTree BuildApplyTree(const CDeviceList& list, std::uint32_t sourceId) {
    return BuildDeviceTree(list, DeviceTreeKind::Troubleshoot,
                           [sourceId](const DeviceInfo& device, bool isSlave) {
                               if (device.deviceId == sourceId)
                                   return false;
                               // The status test is for main devices only; a slave passes whatever
                               // its own status says.
                               return isSlave || (device.status & DEVICE_CANNOT_READ_CONFIG) == 0;
                           });
}

std::string ApplyResultText(const ApplyOutcome& outcome) {
    if (outcome.result == 0)
        return FormatText("Applied successfully to device %u", outcome.deviceId);
    return FormatText("Cannot apply to device %u: %d", outcome.deviceId, outcome.result);
}

std::vector<ApplyOutcome> ApplyWorker(WorkerHost& host, CDeviceList& list, DeviceInfo source,
                                      ApplyOptions options, DeviceSelection targets,
                                      const ApplyEndpoint& endpoint) {
    // Without this, a chosen option whose value was never read could send -1 to the targets.
    options = options & OfferedOptions(source);
    std::vector<ApplyOutcome> outcomes;
    host.SetMarquee(true);

    // Slaves are never applied, checked or not.
    const auto applyGroup = [&](const std::vector<SelectedTerminal>& group, bool pauseAfter) {
        for (const SelectedTerminal& item : group) {
            if (!item.checked)
                continue;
            if (host.StopRequested())
                return false;
            host.SetStatusLine1(
                FormatText("Applying the configuration to device %u", item.deviceId));
            ApplyOutcome outcome;
            outcome.deviceId = item.deviceId;
            bool leavesOutRs485 = false;
            // Both answers are taken before the apply, which may change the record. For an
            // unlisted ID the transport stays Tcp.
            if (const DeviceInfo* target = list.FindDevice(item.deviceId)) {
                outcome.transport = TransportFor(*target);
                leavesOutRs485 = Rs485ModeLeftOut(*target, options);
            }
            outcome.result = ApplyToDevice(list, source, options, item.deviceId, endpoint);
            // A failed apply never reports the RS485 mode as left out.
            outcome.rs485LeftOut = outcome.result == 0 && leavesOutRs485;
            host.SetStatusLine2(ApplyResultText(outcome));
            outcomes.push_back(outcome);
            // The pause follows failures too, and also the last device of the group.
            if (pauseAfter)
                endpoint.ClockOrReal().Pause(kUnconnectablePause);
        }
        return true;
    };
    // False means a stop was requested, so the second group is not started.
    if (applyGroup(targets.connectable, false))
        (void)applyGroup(targets.unconnectable, true);

    host.SetMarquee(false);
    host.Finish();
    return outcomes;
}

} // namespace orvane

#include "discovery/apply_worker.h"

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include <algorithm>
#include <chrono>

namespace orvane {
namespace {

constexpr std::chrono::seconds kUnconnectablePause{1};

void SortByText(std::vector<ApplyTreeItem>& items) {
    std::stable_sort(
        items.begin(), items.end(),
        [](const ApplyTreeItem& a, const ApplyTreeItem& b) { return a.text < b.text; });
}

} // namespace

std::string ApplyCaption(std::uint32_t sourceId) {
    return FormatText("Apply Settings of Device %u to Others", sourceId);
}

ApplyTree BuildApplyTree(const CDeviceList& list, std::uint32_t sourceId) {
    ApplyTree tree;
    for (const DeviceSlot& slot : list.Slots()) {
        const DeviceInfo& d = slot.mainInfo;
        if (!slot.inUse || d.deviceId == sourceId || (d.status & DEVICE_CANNOT_READ_CONFIG))
            continue;
        ApplyTreeItem item;
        item.deviceId = d.deviceId;
        item.deviceType = d.deviceType;
        item.text = FormatText("%u(%s)", d.deviceId, FormatIpv4(d.ipAddress).c_str());
        const int slaves = std::clamp(slot.slaveCount, 0, MAX_SLAVES_PER_SLOT);
        for (int i = 0; i < slaves; ++i) {
            const DeviceInfo& s = slot.slaves[static_cast<std::size_t>(i)];
            if (s.deviceId == sourceId)
                continue;
            item.slaves.push_back(
                {s.deviceId, s.deviceType, FormatText("%u", s.deviceId), false, {}});
        }
        (d.status == 0 ? tree.connectable : tree.unconnectable).push_back(std::move(item));
    }
    SortByText(tree.connectable);
    SortByText(tree.unconnectable);
    return tree;
}

std::string ApplyResultText(const ApplyOutcome& outcome) {
    if (outcome.result == 0)
        return FormatText("Applied successfully to device %u", outcome.deviceId);
    return FormatText("Cannot apply to device %u: %d", outcome.deviceId, outcome.result);
}

std::vector<ApplyOutcome> ApplyWorker(WorkerHost& host, CDeviceList& list, DeviceInfo source,
                                      ApplyOptions options, ApplyTree tree,
                                      const ApplyEndpoint& endpoint) {
    options = options & OfferedOptions(source);
    std::vector<ApplyOutcome> outcomes;
    host.SetMarquee(true);

    const auto applyGroup = [&](const std::vector<ApplyTreeItem>& group, bool pauseAfter) {
        for (const ApplyTreeItem& item : group) {
            if (!item.checked)
                continue;
            if (host.StopRequested())
                return false;
            host.SetStatusLine1(
                FormatText("Applying the configuration to device %u", item.deviceId));
            ApplyOutcome outcome;
            outcome.deviceId = item.deviceId;
            bool leavesOutRs485 = false;
            if (const DeviceInfo* target = list.FindDevice(item.deviceId)) {
                outcome.transport = TransportFor(*target);
                leavesOutRs485 = Rs485ModeLeftOut(*target, options);
            }
            outcome.result = ApplyToDevice(list, source, options, item.deviceId, endpoint);
            outcome.rs485LeftOut = outcome.result == 0 && leavesOutRs485;
            host.SetStatusLine2(ApplyResultText(outcome));
            outcomes.push_back(outcome);
            if (pauseAfter)
                endpoint.ClockOrReal().Pause(kUnconnectablePause);
        }
        return true;
    };
    if (applyGroup(tree.connectable, false))
        (void)applyGroup(tree.unconnectable, true);

    host.SetMarquee(false);
    host.Finish();
    return outcomes;
}

} // namespace orvane

/*
 * Turns a listed device into an open link in two steps: ResolveEndpoint picks the address and
 * port, ConnectEndpoint connects. Each shows its own failure on the host, so callers only pass the
 * code on.
 */
#include "diagnostics/device_connection.h"

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/result_codes.h"
#include "diagnostics/diagnostic_messages.h"

namespace orvane {

int ResolveEndpoint(const CDeviceList& list, const DeviceInfo& device, ParentIdText idText,
                    WorkerHost& host, DeviceEndpoint& endpoint) {
    // Only the address and port come from `reached`; the ID stays the device's own. One level is
    // followed: a parent's own parent is not looked up.
    const DeviceInfo* reached = &device;
    if (device.parentId != 0) {
        reached = list.FindDevice(device.parentId);
        if (!reached) {
            host.MessageBox(idText == ParentIdText::Signed
                                ? FormatText(kMsgParentMissingSigned,
                                             static_cast<std::int32_t>(device.parentId))
                                : FormatText(kMsgParentMissing, device.parentId));
            return kErrParentNotListed;
        }
    }
    endpoint = {device.deviceId, reached->ipAddress, reached->port};
    return kLinkOk;
}

int ConnectEndpoint(const DeviceEndpoint& endpoint, const std::string& localAddress,
                    const Clock& clock, WorkerHost& host, TcpLink& link) {
    // Starts from a fresh link, dropping earlier state. The link keeps a pointer to the clock,
    // which must outlive it.
    link = TcpLink{};
    link.clock = &clock;
    int r = kErrConnect;
    // Checked before the cast to 16 bits, which would turn 70000 into 4464. A port out of range
    // keeps kErrConnect and gets the same message.
    if (endpoint.port > 0 && endpoint.port <= 0xFFFF)
        r = TcpConnect(link, FormatIpv4(endpoint.ipAddress), localAddress,
                       static_cast<std::uint16_t>(endpoint.port));
    if (r != kLinkOk) {
        host.MessageBox(FormatText(kMsgCannotConnect, r));
        return r;
    }
    link.deviceId = endpoint.deviceId;
    return kLinkOk;
}

int ConnectDevice(const DiagnosticsContext& context, ParentIdText idText, TcpLink& link) {
    DeviceEndpoint endpoint;
    if (const int r =
            ResolveEndpoint(*context.list, context.device, idText, *context.host, endpoint);
        r != kLinkOk)
        return r;
    return ConnectEndpoint(endpoint, context.localAddress, *context.clock, *context.host, link);
}

} // namespace orvane

/*
 * Moves network settings between a device record and the 108-byte record exchanged by discovery
 * requests. Both directions start by reading the record from the device. Reading then copies its
 * fields out and keeps a status bit in step with the outcome, while writing lays the held settings
 * over what was read and sends it back.
 */
#include "registry/network_config.h"

#include "core/ipv4_text.h"
#include "link/udp/discovery.h"

namespace orvane {

int ReadNetworkConfig(DeviceInfo& device, UdpSocket& socket) {
    NetworkRecord108 record;
    const int rc = ReadNetConfigDiscovery(socket, device.deviceId, record);
    if (rc != 0) {
        device.status |= DEVICE_CANNOT_READ_CONFIG;
        return rc;
    }
    device.port = record.TcpPort();
    device.dhcp = record.Dhcp();
    device.subnetMask = InetAddr(record.SubnetMask());
    device.gateway = InetAddr(record.Gateway());
    device.serverMode = record.ServerMode();
    device.serverIp = InetAddr(record.ServerAddress());
    device.serverPort = record.ServerPort();
    device.status &= ~DEVICE_CANNOT_READ_CONFIG;
    return 0;
}

int WriteNetworkConfig(const DeviceInfo& device, UdpSocket& socket, std::uint32_t /*target*/) {
    NetworkRecord108 record;
    // This read supplies the bytes that no setter below touches. If it fails nothing is written,
    // so default bytes cannot replace the device's own.
    const int rc = ReadNetConfigDiscovery(socket, device.deviceId, record);
    if (rc != 0)
        return rc;
    // The casts keep the low 16 or 8 bits, so the caller must hold values that fit.
    record.SetTcpPort(static_cast<std::uint16_t>(device.port));
    record.SetIpAddress(FormatIpv4(device.ipAddress));
    record.SetDhcp(static_cast<std::uint8_t>(device.dhcp));
    record.SetSubnetMask(FormatIpv4(device.subnetMask));
    record.SetGateway(FormatIpv4(device.gateway));
    record.SetServerMode(static_cast<std::uint8_t>(device.serverMode));
    record.SetServerAddress(FormatIpv4(device.serverIp));
    record.SetServerPort(static_cast<std::uint16_t>(device.serverPort));
    return WriteNetConfigDiscovery(socket, device.deviceId, record);
}

} // namespace orvane

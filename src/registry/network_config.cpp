#include "registry/network_config.h"

#include <netinet/in.h>

#include "core/ipv4_text.h"
#include "link/discovery.h"

namespace orvane {
namespace {

// Address texts of the record are parsed as inet_addr would: a bad text is 255.255.255.255.
std::uint32_t AddressOf(const std::string& text) {
    return ParseIpv4(text).value_or(INADDR_NONE);
}

} // namespace

int ReadNetworkConfig(DeviceInfo& device, UdpSocket& socket) {
    NetworkRecord108 record;
    const int rc = ReadNetConfigDiscovery(socket, device.deviceId, record);
    if (rc != 0) {
        device.status |= DEVICE_CANNOT_READ_CONFIG;
        return rc;
    }
    device.port = record.TcpPort();
    device.dhcp = record.Dhcp();
    device.subnetMask = AddressOf(record.SubnetMask());
    device.gateway = AddressOf(record.Gateway());
    device.serverMode = record.ServerMode();
    device.serverIp = AddressOf(record.ServerAddress());
    device.serverPort = record.ServerPort();
    device.status &= ~DEVICE_CANNOT_READ_CONFIG;
    return 0;
}

int WriteNetworkConfig(const DeviceInfo& device, UdpSocket& socket, std::uint32_t /*target*/) {
    NetworkRecord108 record;
    const int rc = ReadNetConfigDiscovery(socket, device.deviceId, record);
    if (rc != 0)
        return rc;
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

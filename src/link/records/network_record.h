#pragma once
// The 108-byte network-configuration record that a terminal returns to command 0x1001 and
// accepts with 0x1002. The record keeps all 108 bytes as read; the accessors read and write
// the fields the tool interprets, so a read-modify-write returns every other byte unchanged.
//
//   0  server-mode flag        1  DHCP flag          2..3   not interpreted
//   4  IP address text (16)    20 gateway text (16)  36 subnet mask text (16)
//   52 server address text (16)
//   68 TCP port (LE16)         70 server port (LE16) 72..107 not interpreted

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

class NetworkRecord108 {
public:
    static constexpr std::size_t kSize = 108;
    static constexpr std::size_t kTextSize = 16;

    NetworkRecord108() = default; // all bytes zero

    static NetworkRecord108 Decode(std::span<const std::uint8_t, kSize> bytes);
    void Encode(std::span<std::uint8_t, kSize> out) const;
    const std::array<std::uint8_t, kSize>& Bytes() const { return bytes_; }

    std::uint8_t ServerMode() const { return bytes_[0]; }
    void SetServerMode(std::uint8_t flag) { bytes_[0] = flag; }
    std::uint8_t Dhcp() const { return bytes_[1]; }
    void SetDhcp(std::uint8_t flag) { bytes_[1] = flag; }

    // The texts are read up to their first NUL, never past the field; a text too long for the
    // field is cut so that the NUL still fits, and the rest of the field is zeroed.
    std::string IpAddress() const { return Text(4); }
    void SetIpAddress(std::string_view text) { SetText(4, text); }
    std::string Gateway() const { return Text(20); }
    void SetGateway(std::string_view text) { SetText(20, text); }
    std::string SubnetMask() const { return Text(36); }
    void SetSubnetMask(std::string_view text) { SetText(36, text); }
    std::string ServerAddress() const { return Text(52); }
    void SetServerAddress(std::string_view text) { SetText(52, text); }

    std::uint16_t TcpPort() const;
    void SetTcpPort(std::uint16_t port);
    std::uint16_t ServerPort() const;
    void SetServerPort(std::uint16_t port);

    friend bool operator==(const NetworkRecord108&, const NetworkRecord108&) = default;

private:
    std::string Text(std::size_t offset) const;
    void SetText(std::size_t offset, std::string_view text);

    std::array<std::uint8_t, kSize> bytes_{};
};

} // namespace orvane

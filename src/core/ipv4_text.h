#pragma once
// IPv4 addresses in the three forms the system uses: in memory a 32-bit value in network
// byte order; on the wire an "IPv4 value" (first octet in the lowest byte); in records and
// on screen the dotted text "%d.%d.%d.%d".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Network byte order (as in sockaddr_in) from the wire order, and back. On the wire the first
// octet is the lowest byte of a little-endian 32-bit value.
std::uint32_t Ipv4FromWireValue(std::uint32_t wireValue);
std::uint32_t Ipv4ToWireValue(std::uint32_t netOrder);

// "%d.%d.%d.%d" of an address in network byte order.
std::string FormatIpv4(std::uint32_t netOrder);

// Parses with inet_addr semantics (also "10.1", hex and octal parts); nullopt where inet_addr
// would answer INADDR_NONE. "255.255.255.255" is a valid address here.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

// What inet_addr answers: the address, or 255.255.255.255 (INADDR_NONE) for a text that is
// not one. Address texts read from records are taken this way.
std::uint32_t InetAddr(std::string_view text);

} // namespace orvane

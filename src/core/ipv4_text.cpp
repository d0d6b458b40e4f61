/*
 * Converts IPv4 addresses between wire value, network byte order and dotted text. Octets are moved
 * by shifts and memcpy, so the results do not depend on the host's byte order.
 */
#include "core/ipv4_text.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

namespace orvane {

std::uint32_t Ipv4FromWireValue(std::uint32_t wireValue) {
    // The lowest byte is the first octet: 0x050012C6 gives 198, 18, 0, 5.
    const unsigned char b[4] = {static_cast<unsigned char>(wireValue),
                                static_cast<unsigned char>(wireValue >> 8),
                                static_cast<unsigned char>(wireValue >> 16),
                                static_cast<unsigned char>(wireValue >> 24)};
    std::uint32_t net = 0;
    std::memcpy(&net, b, 4);
    return net;
}

std::uint32_t Ipv4ToWireValue(std::uint32_t netOrder) {
    unsigned char b[4];
    std::memcpy(b, &netOrder, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::string FormatIpv4(std::uint32_t netOrder) {
    unsigned char b[4];
    std::memcpy(b, &netOrder, 4);
    // Room for the longest address, 15 characters, and its NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
    if (text == "255.255.255.255")
        return INADDR_BROADCAST;
    // inet_aton needs a terminating NUL, which a string_view does not promise.
    const std::string s(text);
    in_addr a{};
    if (inet_aton(s.c_str(), &a) == 0)
        return std::nullopt;
    return a.s_addr;
}

std::uint32_t InetAddr(std::string_view text) {
    // A bad text and the broadcast address give the same value; ParseIpv4 tells them apart.
    return ParseIpv4(text).value_or(INADDR_NONE);
}

} // namespace orvane

#pragma once
// Readings of the kernel's own texts the preflight judges by, kept apart from reading them so
// that tests can feed any text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doctor/check.h"

namespace orvane {

// The two numbers of /proc/sys/net/ipv4/ping_group_range; nullopt for anything else.
struct GroupRange {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};
std::optional<GroupRange> ParsePingGroupRange(std::string_view text);

// The ICMP check: the datagram socket is open to a process whose group (or a supplementary
// group) lies in the range; else raw ICMP (`rawAllowed`: a raw ICMP socket opened) is used.
CheckResult JudgeIcmp(std::string_view pingGroupRange, const std::vector<std::uint32_t>& groups,
                      bool rawAllowed);

// The route check from the effective capability set of a /proc/self/status text.
CheckResult JudgeRouteRight(std::string_view procStatus);

// The socket inodes of /proc/net/udp entries bound to local port `port`.
std::vector<std::uint64_t> UdpPortInodes(std::string_view procNetUdp, std::uint16_t port);

} // namespace orvane

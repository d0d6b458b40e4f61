/*
 * Applies a terminal's stored network record to the address, prefix and command port it runs with.
 * A changed address or prefix must pass the permission flag, the range test and the interface call
 * before it is taken, while the TCP port is copied regardless. RS485 slaves get their parent's
 * values last, once these are settled.
 */
#include "terminal_move.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <string>

#include "core/ipv4_text.h"
#include "interface_address.h"

namespace orvane::sim {
namespace {

// The prefix of a contiguous mask (network order), or -1.
int PrefixOf(std::uint32_t maskNet) {
    const std::uint32_t m = ntohl(maskNet);
    const int n = __builtin_popcount(m);
    return n == 0 || (m << n) == 0 ? n : -1;
}

} // namespace

bool InTestRange(std::uint32_t address) {
    const std::uint32_t a = ntohl(address);
    return (a & 0xFFFE0000u) == 0xC6120000u || (a & 0xFFFF0000u) == 0xA9FE0000u;
}

bool FollowWrittenRecord(std::vector<Terminal>& terminals, std::size_t index,
                         bool mayMoveInterface) {
    Terminal& t = terminals[index];
    const std::uint32_t oldIp = t.ip;
    const std::uint16_t oldPort = t.commandPort;
    const auto ip = ParseIpv4(t.record.IpAddress());
    const auto mask = ParseIpv4(t.record.SubnetMask());
    const int prefix = mask ? PrefixOf(*mask) : -1;
    // An address that does not parse, or a mask that is unreadable, zero or not contiguous, moves
    // nothing; a new prefix on the same address does count as a move.
    if (ip && prefix > 0 && (*ip != t.ip || prefix != t.prefixLength)) {
        std::string why;
        if (!mayMoveInterface) {
            why = "addresses move only with --move-addresses";
        } else if (!InTestRange(*ip)) {
            why = "the address is outside 198.18.0.0/15 and 169.254.0.0/16";
        } else {
            // Another terminal of this host on the old address keeps it on the interface.
            const bool shared =
                std::any_of(terminals.begin(), terminals.end(), [&](const Terminal& o) {
                    return o.parentId == 0 && o.deviceId != t.deviceId && o.ip == oldIp;
                });
            if (MoveInterfaceAddress(oldIp, *ip, prefix, shared, why))
                why.clear();
        }
        if (why.empty()) {
            std::fprintf(stderr, "orvane-sim: terminal %u moves from %s/%d to %s/%d\n", t.deviceId,
                         FormatIpv4(oldIp).c_str(), t.prefixLength, FormatIpv4(*ip).c_str(),
                         prefix);
            t.ip = *ip;
            t.prefixLength = prefix;
        } else {
            std::fprintf(stderr, "orvane-sim: terminal %u stays on %s, not %s/%d: %s\n", t.deviceId,
                         FormatIpv4(oldIp).c_str(), FormatIpv4(*ip).c_str(), prefix, why.c_str());
        }
    }
    t.commandPort = t.record.TcpPort();
    for (Terminal& slave : terminals) {
        if (slave.parentId == t.deviceId) {
            slave.ip = t.ip;
            slave.prefixLength = t.prefixLength;
            slave.commandPort = t.commandPort;
        }
    }
    // A change of prefix alone returns false, since sockets are bound to address and port.
    return t.ip != oldIp || t.commandPort != oldPort;
}

} // namespace orvane::sim

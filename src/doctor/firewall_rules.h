#pragma once
// A best-effort reading of the nftables rule set (`nft -j list ruleset`) for what it does to
// the terminals' replies: UDP datagrams from port 51210 to port 51210 of this PC, arriving
// unsolicited as far as connection tracking knows (a broadcast search has no reply tuple).
//
// Every base chain on the input hook (ip and inet families) is walked in rule order. A rule
// whose conditions all hold for such a datagram decides: drop or reject fails the check,
// accept ends that chain. Conditions on ports, the layer 4 protocol and the connection state
// are understood; any other condition (addresses, interfaces, marks, sets by name) may or may
// not hold, so a drop under it only warns and an accept under it does not end the chain. Jumps
// to other chains are not followed: they warn. At the end of a chain, a drop policy fails
// unless an accept ended the chain. Not read: iptables-legacy rules, the prerouting hook,
// rules of the netdev family, and anything a program outside nftables filters.
//
// The document comes from whatever `nft` is first on the PATH, so nothing in it is trusted:
// every field is read with a check of its type and numbers are range-checked before they
// become integers. A condition of an unexpected shape is one that may or may not hold; a chain
// or rule whose identity or policy cannot be read is left out, and the check then warns that
// the rule set could not be read, naming the first such field (unless a drop was found for
// certain elsewhere). Nothing in the text ends the program.

#include <string_view>

#include "doctor/check.h"

namespace orvane {

CheckResult JudgeFirewall(std::string_view nftJson, std::uint16_t port);

} // namespace orvane

#pragma once
// The host's side of a terminal that moves: its address on the network interface of the
// simulator's namespace, changed through rtnetlink.

#include <cstdint>
#include <string>

namespace orvane::sim {

// True when the simulator runs in a network namespace other than the one of process 1 (a test
// bed's host); false when it does not or cannot tell.
bool InOwnNetworkNamespace();

// Puts `to`/`prefix` (network order) on the interface that carries `from`, then takes `from`
// away unless `keepFrom`. An address that is there already is kept as it is. False with the
// reason in `error` when the interface or a change fails.
bool MoveInterfaceAddress(std::uint32_t from, std::uint32_t to, int prefix, bool keepFrom,
                          std::string& error);

} // namespace orvane::sim

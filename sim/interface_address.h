#pragma once
// The host's side of a terminal that moves: its address on the network interface of the
// simulator's namespace, changed through rtnetlink.

#include <cstdint>
#include <string>

namespace orvane::sim {

// Puts `to`/`prefix` (network order) on the interface that carries `from`, then takes `from`
// away unless `keepFrom`. An address that is there already is kept as it is. False with the
// reason in `error` when the interface or a change fails.
bool MoveInterfaceAddress(std::uint32_t from, std::uint32_t to, int prefix, bool keepFrom,
                          std::string& error);

} // namespace orvane::sim

#pragma once
// A terminal that takes a network record with another address, mask or TCP port goes there,
// as a real one does after a discovery write.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal.h"

namespace orvane::sim {

// Whether an address (network order) lies in 198.18.0.0/15 or 169.254.0.0/16, the only ranges
// the simulator puts on an interface.
bool InTestRange(std::uint32_t address);

// Brings terminal `index` (and its RS485 slaves) to the address, mask and TCP port of its
// stored record. The address moves only when `mayMoveInterface` (the simulator was told it
// owns its namespace's interface), the new address lies in the test ranges and the interface
// took it; otherwise the terminal stays on its address. Returns whether its address or command port
// changed, so the responders bind anew.
bool FollowWrittenRecord(std::vector<Terminal>& terminals, std::size_t index,
                         bool mayMoveInterface);

} // namespace orvane::sim

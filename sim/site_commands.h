#pragma once
// The keys of a site file's terminal that set up its command side (TCP): event log, batch
// size, log cache, fingerprint data, access-control parts, trace pace and the TCP faults.

#include <nlohmann/json.hpp>

#include "terminal.h"

namespace orvane::sim {

// Fills t.commands and t.tcpFaults from `j`, defaults where a key is missing; the device ID
// and type must be set already. Throws SiteError.
void ParseCommandSide(const nlohmann::json& j, Terminal& t);

} // namespace orvane::sim

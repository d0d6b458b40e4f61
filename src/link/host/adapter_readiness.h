#pragma once
// Whether the subnet search can run on one adapter: it must be up, have a link, broadcast, and
// let this program bind the terminals' UDP port on its address.

#include <string>

#include "link/host/link_context.h"

namespace orvane {

// Empty when a search can run on the adapter's first IPv4 address; else what stops it, as a
// short phrase ("the adapter is down", "no link", "the adapter cannot broadcast", "UDP port
// 51210 cannot be bound on 198.18.0.1"). The port is released at once.
std::string AdapterSearchProblem(const Adapter& adapter);

} // namespace orvane

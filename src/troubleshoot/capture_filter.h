#pragma once
// The capture filter texts: the protocol part from the options and the final filter with the
// devices' addresses.

#include <cstdint>
#include <string>
#include <vector>

#include "troubleshoot/options.h"

namespace orvane {

// Empty with "All"; otherwise "(tcp", "(udp" or "(arp" for the first chosen protocol, " or ..."
// for each further one, then ")". Empty when none is chosen (the command refuses that first).
std::string BuildProtocolFilter(const CaptureOptions& options);

// The final filter: the protocol filter alone for no hosts; else the protocol filter and
// " and (host", or "(host" alone, then the hosts (network byte order) as "A or B ...", then ")".
// The text is built whole however many hosts there are: a filter cut at some length would
// capture the wrong traffic.
std::string BuildCaptureFilter(const std::string& protocolFilter,
                               const std::vector<std::uint32_t>& hosts);

} // namespace orvane

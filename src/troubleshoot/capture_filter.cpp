/*
 * Builds filter text in two steps, protocols first and hosts after. TCP and ARP with hosts A and B
 * give "(tcp or arp) and (host A or B)". Both pairs of parentheses matter, since the filter
 * language gives "and" and "or" equal precedence, and a bare address after "or" takes over the
 * "host" before it.
 */
#include "troubleshoot/capture_filter.h"

#include "core/ipv4_text.h"

namespace orvane {

std::string BuildProtocolFilter(const CaptureOptions& options) {
    if (options.allProtocols)
        return {};
    std::string filter;
    const auto add = [&filter](bool chosen, const char* name) {
        if (chosen)
            filter += (filter.empty() ? "(" : " or ") + std::string(name);
    };
    add(options.tcp, "tcp");
    add(options.udp, "udp");
    add(options.arp, "arp");
    if (!filter.empty())
        filter += ")";
    return filter;
}

std::string BuildCaptureFilter(const std::string& protocolFilter,
                               const std::vector<std::uint32_t>& hosts) {
    if (hosts.empty())
        return protocolFilter;
    std::string filter = protocolFilter.empty() ? "(host" : protocolFilter + " and (host";
    for (std::size_t i = 0; i < hosts.size(); ++i)
        filter += (i == 0 ? " " : " or ") + FormatIpv4(hosts[i]);
    filter += ")";
    return filter;
}

} // namespace orvane

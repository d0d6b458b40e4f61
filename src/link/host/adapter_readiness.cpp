/*
 * Checks one adapter through a single temporary UDP socket, reading its interface flags first and
 * then trying a bind, and returns the first obstacle met.
 */
#include "link/host/adapter_readiness.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "core/fd.h"
#include "core/ipv4_text.h"
#include "link/udp/udp_socket.h"

namespace orvane {

std::string AdapterSearchProblem(const Adapter& adapter) {
    const std::uint32_t address = adapter.ipv4.empty() ? 0 : adapter.ipv4.front();
    const Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    ifreq request{};
    // At most 15 characters are copied; the zeroed last byte keeps the name terminated.
    adapter.name.copy(request.ifr_name, sizeof request.ifr_name - 1);
    // When the flags cannot be read, these three checks are skipped and the bind alone decides.
    if (fd.Valid() && ioctl(fd.Get(), SIOCGIFFLAGS, &request) == 0) {
        const auto flags = static_cast<unsigned>(request.ifr_flags);
        if ((flags & IFF_UP) == 0)
            return "the adapter is down";
        if ((flags & IFF_RUNNING) == 0)
            return "no link";
        if ((flags & IFF_BROADCAST) == 0)
            return "the adapter cannot broadcast";
    }
    // Bound to the address itself: the search falls back to any address, which would hide
    // that this adapter cannot be used.
    const int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(kTerminalUdpPort);
    // SO_REUSEADDR lets the bind succeed beside another UDP socket on this port that set the
    // option too.
    if (!fd.Valid() || setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return "UDP port " + std::to_string(kTerminalUdpPort) + " cannot be bound on " +
               FormatIpv4(address);
    return {};
}

} // namespace orvane

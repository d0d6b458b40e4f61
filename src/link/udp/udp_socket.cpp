/*
 * Opens the IPv4 datagram socket and moves single datagrams through it. Sending, receiving and
 * draining first look for an installed DatagramIo and hand the work to it, touching the descriptor
 * only when there is none. Receives on the descriptor do not block, so waiting for data is left to
 * the caller's clock.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <utility>

#include "core/ipv4_text.h"
#include "core/result_codes.h"
#include "link/udp/udp_io.h"
#include "link/udp/udp_socket.h"

namespace orvane {
namespace {

// Room for a burst of 512 search replies of 1024 bytes each, with the kernel's per-datagram
// overhead (the kernel doubles the value asked for).
constexpr int kReceiveBufferBytes = 512 * 4096;

sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The address is already in network byte order and is copied as it is; only the port needs
    // converting.
    a.sin_addr.s_addr = e.address;
    a.sin_port = htons(e.port);
    return a;
}

bool Bind(int fd, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in a = ToSockaddr({address, port});
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

} // namespace

Ipv4Endpoint UdpSocket::Destination(std::uint32_t address) const {
    // Tested before the redirect, so a broadcast goes to its own target even when a redirect is
    // set.
    if (address == kLimitedBroadcast)
        return targets_.broadcast;
    return {targets_.redirect != 0 ? targets_.redirect : address, targets_.port};
}

int OpenUdpSocket(std::string_view localAddress, std::uint16_t localPort, UdpSocket& socket) {
    // Closing first frees a port this socket may hold before it is bound again; it also means that
    // a failed open leaves the caller's socket closed.
    socket.Close();
    UdpSocket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!s.Valid())
        return kErrSocketCreate;
    const int on = 1;
    setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(s.Fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Past the system limit only with CAP_NET_ADMIN; otherwise as much as the limit allows.
    if (setsockopt(s.Fd(), SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes,
                   sizeof kReceiveBufferBytes) != 0)
        setsockopt(s.Fd(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    const auto local = ParseIpv4(localAddress);
    // An address that does not parse or cannot be bound falls back to the wildcard on the same
    // port, so only a failure of that second bind is an error.
    if (!(local && Bind(s.Fd(), *local, localPort)) && !Bind(s.Fd(), INADDR_ANY, localPort))
        return kErrSocketBind; // `s` closes the socket
    // The move replaces the clock, targets and Io pointer along with the descriptor, so set those
    // after opening.
    socket = std::move(s);
    return kLinkOk;
}

ssize_t SendDatagram(const UdpSocket& socket, const Ipv4Endpoint& to,
                     std::span<const std::uint8_t> bytes) {
    if (socket.Io() != nullptr)
        return socket.Io()->Send(to, bytes);
    const sockaddr_in a = ToSockaddr(to);
    return sendto(socket.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

ssize_t ReceiveDatagram(const UdpSocket& socket, std::span<std::uint8_t> space,
                        Ipv4Endpoint& from) {
    if (socket.Io() != nullptr)
        return socket.Io()->Receive(space, from);
    sockaddr_in a{};
    iovec io{space.data(), space.size()};
    msghdr msg{};
    msg.msg_name = &a;
    msg.msg_namelen = sizeof a;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    const ssize_t n = recvmsg(socket.Fd(), &msg, MSG_DONTWAIT);
    // The kernel sets MSG_TRUNC when the datagram was longer than `space`. Returning here also
    // leaves `from` unchanged.
    if (n < 0 || (msg.msg_flags & MSG_TRUNC) != 0)
        return -1;
    from = {a.sin_addr.s_addr, ntohs(a.sin_port)};
    return n;
}

void DiscardPending(const UdpSocket& socket) {
    if (socket.Io() != nullptr) {
        socket.Io()->DiscardPending();
        return;
    }
    std::uint8_t scrap[1];
    // Bounded, so a peer that floods the socket cannot keep us here.
    for (int i = 0; i < 4096; ++i) {
        // Each recv removes a whole datagram, however little room is given, so one byte is enough.
        // An empty datagram returns 0 and must not end the loop, hence the test for a negative
        // result.
        if (recv(socket.Fd(), scrap, sizeof scrap, MSG_DONTWAIT | MSG_TRUNC) < 0)
            break;
    }
}

} // namespace orvane

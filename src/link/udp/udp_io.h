#pragma once
// Datagram input and output on a UdpSocket, shared by the sealed and the discovery exchanges.

#include <cstdint>
#include <span>
#include <sys/types.h>

#include "link/udp/udp_socket.h"

namespace orvane {

// Sends `bytes` as one datagram to `to`. Returns the bytes sent, or -1.
ssize_t SendDatagram(const UdpSocket& socket, const Ipv4Endpoint& to,
                     std::span<const std::uint8_t> bytes);

// Takes one pending datagram into `space` without waiting. Returns its size (0 for an empty
// datagram), or -1 on an error, when nothing is pending, or when the datagram was larger than
// `space` (it is dropped whole, never cut to fit).
ssize_t ReceiveDatagram(const UdpSocket& socket, std::span<std::uint8_t> space, Ipv4Endpoint& from);

// Drops every datagram already queued on the socket, so an exchange never takes a late reply to
// an earlier one as its own.
void DiscardPending(const UdpSocket& socket);

} // namespace orvane

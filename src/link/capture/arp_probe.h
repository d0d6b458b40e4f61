#pragma once
// Whether a host on the segment already uses an IPv4 address: an ARP probe broadcast from the
// adapter that carries the local address, then a short wait for an ARP message sent from that
// address. The probe's sender address is 0.0.0.0, so no host's cache learns anything from it,
// and a host that owns the address answers it all the same.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "link/capture/capture_library.h"

namespace orvane {

inline constexpr std::size_t kArpProbeFrameSize = 42;

// The Ethernet frame of the probe: to ff:ff:ff:ff:ff:ff from `sourceMac`, type 0x0806; an ARP
// request (Ethernet, IPv4) with the sender hardware address `sourceMac`, sender protocol
// address 0.0.0.0, target hardware address zero and target protocol address `address`
// (network byte order).
std::array<std::uint8_t, kArpProbeFrameSize>
ArpProbeFrame(const std::array<std::uint8_t, 6>& sourceMac, std::uint32_t address);

// Probes `address` on the adapter of `localAddress` and waits up to `wait` of `clock` for an
// answer. False when no probe could be made (no adapter, no right to capture or to send, a
// library without the send function); otherwise true, with `answered` telling whether a host
// sent an ARP message from the address.
[[nodiscard]] bool ProbeArpAddress(const CaptureFunctions& fn, const std::string& localAddress,
                                   std::uint32_t address, bool& answered, const Clock& clock,
                                   std::chrono::milliseconds wait);

} // namespace orvane

#pragma once
// Finding terminals by the ARP traffic they send on the local segment. A terminal's MAC address
// begins with the vendor prefix of the link settings; its last three bytes give the device ID
// and its fourth byte a hint of the product.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/capture/capture_library.h"
#include "link/udp/udp_transport.h"

namespace orvane {

inline constexpr std::size_t kMaxArpFindings = 512;

struct ArpFinding {
    std::uint32_t deviceId = 0;
    std::uint8_t typeHint = 0; // the fourth byte of the MAC address
    std::uint32_t address = 0; // the sender's IPv4 address, network byte order
};

// 0x20000000 + byte 3 × 65536 + byte 4 × 256 + byte 5.
constexpr std::uint32_t DeviceIdFromMac(std::uint8_t b3, std::uint8_t b4, std::uint8_t b5) {
    return 0x20000000u + b3 * 65536u + b4 * 256u + b5;
}

// The finding carried by one captured Ethernet frame, or nothing when the frame is too short
// or its sender hardware address does not begin with `vendorPrefix`.
std::optional<ArpFinding> ArpFindingFromFrame(std::span<const std::uint8_t> frame,
                                              const std::array<std::uint8_t, 3>& vendorPrefix);

// Watches the ARP traffic on the adapter that carries `localAddress` for more than
// `windowSeconds` whole seconds of `clock` (see SecondCount), after `beforeWatch` has run (may
// be empty). Findings beyond 512 are not stored. Returns 0, kCaptureNoAdapter, kCaptureOpenFailed
// or kCaptureFilterFailed; with kCaptureNoAdapter `libraryError` holds the capture library's own
// error text when it could not list the adapters (see FindCaptureAdapter), else it is empty.
[[nodiscard]] int WatchArp(const CaptureFunctions& fn, const std::string& localAddress,
                           int windowSeconds, const std::function<void()>& beforeWatch,
                           const std::array<std::uint8_t, 3>& vendorPrefix,
                           std::vector<ArpFinding>& findings, std::string& libraryError,
                           const Clock& clock = RealClock());

// Advanced search: broadcasts the discovery search on `udpSocket` and then watches for about six
// seconds of the socket's clock.
[[nodiscard]] int ArpSearch(const CaptureFunctions& fn, const std::string& localAddress,
                            UdpSocket& udpSocket, std::vector<ArpFinding>& findings,
                            std::string& libraryError);

// Detection: only watches, for about four seconds.
[[nodiscard]] int ArpWatch(const CaptureFunctions& fn, const std::string& localAddress,
                           std::vector<ArpFinding>& findings, std::string& libraryError,
                           const Clock& clock = RealClock());

} // namespace orvane

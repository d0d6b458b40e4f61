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

// A capture of the ARP traffic on the adapter that carries the local address. It stays open
// from Open until it is destroyed, so that windows watched one after another on it see every
// packet, also those that arrive between two windows: they wait in the capture until the next
// window reads them.
class ArpCapture {
public:
    // Lists the adapters, opens the one that carries `localAddress` and sets the "arp" filter.
    // Returns 0, kCaptureNoAdapter, kCaptureOpenFailed or kCaptureFilterFailed; with
    // kCaptureNoAdapter `libraryError` holds the capture library's own error text when it could
    // not list the adapters (see FindCaptureAdapter), else it is empty.
    [[nodiscard]] int Open(const CaptureFunctions& fn, const std::string& localAddress,
                           std::string& libraryError);
    bool IsOpen() const { return handle_ != nullptr; }

    // Reads for more than `windowSeconds` whole seconds of `clock` (see SecondCount) and appends
    // what the vendor's terminals sent to `findings`, up to 512 of them. A read error ends the
    // window early and closes the capture.
    void Watch(int windowSeconds, const std::array<std::uint8_t, 3>& vendorPrefix,
               std::vector<ArpFinding>& findings, const Clock& clock = RealClock());

private:
    const CaptureFunctions* fn_ = nullptr;
    PcapHandle handle_;
};

// Watches the ARP traffic on the adapter that carries `localAddress` for one window of
// `windowSeconds` on a capture of its own, after `beforeWatch` has run (may be empty). Returns
// what ArpCapture::Open returns; `findings` holds the window's findings.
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

// One pass of detection: only watches, for about four seconds, on `capture`, which is opened
// first when it is not open (the first pass, or a read error closed it). The capture is the
// caller's so that it stays open from one pass to the next. `findings` holds the pass's
// findings; the result is 0 or what ArpCapture::Open returns.
[[nodiscard]] int ArpWatch(const CaptureFunctions& fn, const std::string& localAddress,
                           ArpCapture& capture, std::vector<ArpFinding>& findings,
                           std::string& libraryError, const Clock& clock = RealClock());

} // namespace orvane

/*
 * Turns ARP frames captured on the local segment into findings for the senders whose hardware
 * address begins with the vendor prefix. An ArpCapture is opened once and then read in timed
 * windows. WatchArp opens a capture of its own for a single window, while ArpWatch keeps using the
 * caller's and reopens it after a read error has closed it. Findings are appended frame by frame,
 * so a terminal that sends several frames in a window is listed several times.
 */
#include "link/capture/arp_discovery.h"

#include <cstring>
#include <utility>

#include "link/frame/link_settings.h"
#include "link/udp/discovery.h"

namespace orvane {

std::optional<ArpFinding> ArpFindingFromFrame(std::span<const std::uint8_t> frame,
                                              const std::array<std::uint8_t, 3>& vendorPrefix) {
    // Ethernet header (14 bytes), then the ARP message: sender hardware address at frame
    // offset 22, sender protocol address at 28.
    if (frame.size() < 32)
        return std::nullopt;
    if (std::memcmp(frame.data() + 22, vendorPrefix.data(), 3) != 0)
        return std::nullopt;
    ArpFinding f;
    // A hardware address ending in 01 02 03 gives device ID 0x20010203 and type hint 1.
    f.deviceId = DeviceIdFromMac(frame[25], frame[26], frame[27]);
    f.typeHint = frame[25];
    std::memcpy(&f.address, frame.data() + 28, 4);
    return f;
}

int ArpCapture::Open(const CaptureFunctions& fn, const std::string& localAddress,
                     std::string& libraryError) {
    // Any earlier capture is closed first, so each failure below leaves IsOpen() false.
    handle_.reset();
    // Only the pointer is kept: the function table must outlive this capture, for reading and for
    // closing the handle.
    fn_ = &fn;
    CaptureAdapter adapter;
    if (const int rc = FindCaptureAdapter(fn, localAddress, adapter, libraryError); rc != 0)
        return rc;
    std::string error;
    PcapHandle handle = OpenCapture(fn, adapter.name, error);
    if (!handle)
        return kCaptureOpenFailed;
    if (!SetCaptureFilter(fn, handle.get(), "arp", adapter.netmask))
        return kCaptureFilterFailed;
    // Stored only once the filter is set, so Watch cannot read unfiltered traffic; on the error
    // returns the local handle closes itself.
    handle_ = std::move(handle);
    return 0;
}

void ArpCapture::Watch(int windowSeconds, const std::array<std::uint8_t, 3>& vendorPrefix,
                       std::vector<ArpFinding>& findings, const Clock& clock) {
    if (!handle_)
        return;
    const std::int64_t start = SecondCount(clock);
    // Because of <=, a window of 5 runs while the difference is 0 to 5 and ends when it reaches 6.
    while (SecondCount(clock) - start <= windowSeconds) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int rc = fn_->next_ex(handle_.get(), &header, &data);
        if (rc < 0) {
            // Closing makes IsOpen() false, which is what lets the next ArpWatch open it again;
            // findings gathered so far stay.
            handle_.reset();
            return;
        }
        // Nothing is pending on the non-blocking handle. The wait keeps the loop from spinning,
        // and its limit of one second lets the window end on a quiet segment.
        if (rc == 0) {
            WaitForPackets(*fn_, handle_.get(), clock, std::chrono::milliseconds(1000));
            continue;
        }
        const auto finding = ArpFindingFromFrame({data, header->caplen}, vendorPrefix);
        // Once the list is full, frames are still read and dropped until the window ends.
        if (finding && findings.size() < kMaxArpFindings)
            findings.push_back(*finding);
    }
}

int WatchArp(const CaptureFunctions& fn, const std::string& localAddress, int windowSeconds,
             const std::function<void()>& beforeWatch,
             const std::array<std::uint8_t, 3>& vendorPrefix, std::vector<ArpFinding>& findings,
             std::string& libraryError, const Clock& clock) {
    findings.clear();
    ArpCapture capture;
    if (const int rc = capture.Open(fn, localAddress, libraryError); rc != 0)
        return rc;
    // Runs after the capture is open and filtered, so that ARP traffic it provokes at once is
    // already being recorded.
    if (beforeWatch)
        beforeWatch();
    capture.Watch(windowSeconds, vendorPrefix, findings, clock);
    return 0;
}

int ArpSearch(const CaptureFunctions& fn, const std::string& localAddress, UdpSocket& udpSocket,
              std::vector<ArpFinding>& findings, std::string& libraryError) {
    // The replies to the search are not read here; what matters is the ARP traffic it causes.
    const auto broadcastSearch = [&udpSocket] {
        (void)SendDiscovery(udpSocket, "255.255.255.255", kCmdDiscoverySearch, 0);
    };
    return WatchArp(fn, localAddress, 5, broadcastSearch, CurrentLinkSettings().vendorPrefix,
                    findings, libraryError, udpSocket.Clock());
}

int ArpWatch(const CaptureFunctions& fn, const std::string& localAddress, ArpCapture& capture,
             std::vector<ArpFinding>& findings, std::string& libraryError, const Clock& clock) {
    findings.clear();
    libraryError.clear();
    if (!capture.IsOpen()) {
        if (const int rc = capture.Open(fn, localAddress, libraryError); rc != 0)
            return rc;
    }
    capture.Watch(3, CurrentLinkSettings().vendorPrefix, findings, clock);
    return 0;
}

} // namespace orvane

#pragma once
// Packet capture into a standard .pcap file: the Capture command's worker and the capture that
// runs beside a network test.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/worker_host.h"
#include "link/capture/capture_library.h"
#include "registry/device_list.h"
#include "registry/device_selection.h"
#include "troubleshoot/options.h"

namespace orvane {

// An open capture: the adapter with its filter set and the capture file open.
class CaptureSession {
public:
    CaptureSession() = default;
    ~CaptureSession() { Close(); }
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    const std::string& Filter() const { return filter_; }
    pcap_t* Handle() const { return handle_.get(); }
    pcap_dumper_t* Dumper() const { return dumper_.get(); }
    // Stops the capture, closes the file, then the adapter.
    void Close();

private:
    friend int OpenCapture(const CaptureFunctions&, const std::vector<std::uint32_t>&,
                           const std::string&, const std::string&, const std::string&,
                           CaptureSession&, std::string&);
    const CaptureFunctions* fn_ = nullptr;
    std::string filter_;
    PcapHandle handle_;
    PcapDumper dumper_;
};

// Opens the adapter that carries `localAddress` (promiscuous, snapshot 65536, 1000 ms read
// time-out), sets the final filter of `hosts` (network order) and `protocolFilter`, and opens
// `path` as the capture file. Returns 0, kCaptureNoAdapter (`libraryError` holds the library's
// text when the adapter list could not be read), kCaptureOpenFailed, kCaptureFilterFailed or
// kCaptureFileFailed; on failure nothing stays open.
[[nodiscard]] int OpenCapture(const CaptureFunctions& fn, const std::vector<std::uint32_t>& hosts,
                              const std::string& localAddress, const std::string& protocolFilter,
                              const std::string& path, CaptureSession& session,
                              std::string& libraryError);

// Creates (truncates) the file and closes it again; false when it cannot be created.
[[nodiscard]] bool CreateEmptyFile(const std::string& path);

// The capture file beside a network-test log: the log path with its ".test" ending changed
// to ".pcap"; a log path without that ending gets ".pcap" added, so the capture never takes
// the log's own path.
std::string TestCapturePath(const std::string& logPath);

struct CaptureSummary {
    int result = 0; // 0, a capture code, or kFileCannotOpen when the file could not be created
    int packets = 0;
    std::string file;
    std::string filter;
};

// The Capture command's worker. `fn` is null when the capture library is not loaded. The host
// list is the checked terminals' addresses (slaves are left out).
CaptureSummary CaptureWorker(WorkerHost& host, const CaptureFunctions* fn, const CDeviceList& list,
                             const DeviceSelection& selection, const CaptureOptions& options,
                             const std::string& localAddress, const Clock& clock = RealClock());

// The host list of the network-test capture: every checked terminal, and a terminal that is
// not checked once when one of its slaves is.
std::vector<std::uint32_t> TestCaptureHosts(const CDeviceList& list,
                                            const DeviceSelection& selection);

// The capture beside a network test, on its own thread. It runs until the host's stop
// request or `done` is set; it never finishes the host. `library` is loaded here (null: it
// cannot be). Returns what it captured.
CaptureSummary TestCaptureWorker(WorkerHost& host, CaptureLibrary* library,
                                 const std::vector<std::uint32_t>& hosts,
                                 const std::string& logPath, const std::string& localAddress,
                                 const std::atomic<bool>& done, const Clock& clock = RealClock());

} // namespace orvane

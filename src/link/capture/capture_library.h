#pragma once
// The packet-capture library, loaded at run time so that the tool starts (and everything but
// the ARP search, detection and packet capture works) on a machine without it.
//
// Every function is looked up by name when the library is loaded; a missing library gives
// kCaptureLibraryMissing, a missing function kCaptureFunctionMissing. Handles are owned through
// the deleters below, which call back into the loaded library.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pcap/pcap.h>

#include "core/clock.h"
#include "core/result_codes.h"

namespace orvane {

struct CaptureFunctions {
    decltype(&::pcap_findalldevs) findalldevs = nullptr;
    decltype(&::pcap_freealldevs) freealldevs = nullptr;
    decltype(&::pcap_create) create = nullptr;
    decltype(&::pcap_set_snaplen) set_snaplen = nullptr;
    decltype(&::pcap_set_promisc) set_promisc = nullptr;
    decltype(&::pcap_set_timeout) set_timeout = nullptr;
    decltype(&::pcap_set_immediate_mode) set_immediate_mode = nullptr;
    decltype(&::pcap_set_buffer_size) set_buffer_size = nullptr;
    decltype(&::pcap_setnonblock) setnonblock = nullptr;
    decltype(&::pcap_get_selectable_fd) get_selectable_fd = nullptr;
    decltype(&::pcap_activate) activate = nullptr;
    decltype(&::pcap_geterr) geterr = nullptr;
    decltype(&::pcap_compile) compile = nullptr;
    decltype(&::pcap_freecode) freecode = nullptr;
    decltype(&::pcap_close) close = nullptr;
    decltype(&::pcap_setfilter) setfilter = nullptr;
    decltype(&::pcap_next_ex) next_ex = nullptr;
    decltype(&::pcap_dump_open) dump_open = nullptr;
    decltype(&::pcap_loop) loop = nullptr;
    decltype(&::pcap_breakloop) breakloop = nullptr;
    decltype(&::pcap_dump_close) dump_close = nullptr;
    decltype(&::pcap_dump) dump = nullptr;
    decltype(&::pcap_dispatch) dispatch = nullptr;
    // Looked up but not required: without it the tool sends no frames of its own (ARP probes).
    decltype(&::pcap_sendpacket) sendpacket = nullptr;
};

class CaptureLibrary {
public:
    CaptureLibrary() = default;
    ~CaptureLibrary() { Unload(); }
    CaptureLibrary(const CaptureLibrary&) = delete;
    CaptureLibrary& operator=(const CaptureLibrary&) = delete;

    // Loads the first library of `candidates` that opens and looks up every function: 0,
    // kCaptureLibraryMissing (no candidate opens) or kCaptureFunctionMissing (a function is
    // missing; the library is released). Loading again while loaded returns 0 at once.
    [[nodiscard]] int Load(const std::vector<std::string>& candidates);
    // Load with the names this library is loaded from (DefaultNames unless set otherwise).
    [[nodiscard]] int Load() { return Load(names_); }
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    const CaptureFunctions& Functions() const { return fn_; }

    static std::vector<std::string> DefaultNames() { return {"libpcap.so.0.8", "libpcap.so.1"}; }
    // The names Load() tries, in order; a test names a library that is not there to see what
    // happens without one.
    void SetNames(std::vector<std::string> names) { names_ = std::move(names); }

private:
    void* handle_ = nullptr;
    std::vector<std::string> names_ = DefaultNames();
    CaptureFunctions fn_;
};

// Owners of the library's handles; each holds the functions it releases with.
struct PcapCloser {
    const CaptureFunctions* fn = nullptr;
    void operator()(pcap_t* p) const {
        if (p != nullptr)
            fn->close(p);
    }
};
using PcapHandle = std::unique_ptr<pcap_t, PcapCloser>;

struct PcapDeviceListFree {
    const CaptureFunctions* fn = nullptr;
    void operator()(pcap_if_t* list) const {
        if (list != nullptr)
            fn->freealldevs(list);
    }
};
using PcapDeviceList = std::unique_ptr<pcap_if_t, PcapDeviceListFree>;

struct PcapDumperClose {
    const CaptureFunctions* fn = nullptr;
    void operator()(pcap_dumper_t* d) const {
        if (d != nullptr)
            fn->dump_close(d);
    }
};
using PcapDumper = std::unique_ptr<pcap_dumper_t, PcapDumperClose>;

// The capture adapter that carries `localAddress` (first address of each adapter first, then the
// rest of its list), with the netmask of its first address for the filter.
struct CaptureAdapter {
    std::string name;
    std::uint32_t netmask = 0; // network byte order; 0 when unknown
};

// Lists the adapters and picks the one for `localAddress`: 0, or kCaptureNoAdapter when the list
// cannot be read (`libraryError` then holds the library's own error text; it is empty otherwise) or
// no adapter carries the address.
[[nodiscard]] int FindCaptureAdapter(const CaptureFunctions& fn, const std::string& localAddress,
                                     CaptureAdapter& adapter, std::string& libraryError);

// The error log's line for an adapter list that could not be read, with the library's own text.
// The function name in it is the one the line has always named.
inline constexpr const char* kAdapterListErrorLine = "Error in pcap_findalldevs_ex: %s";

// Opens an adapter as the tool always does: snapshot 65536 bytes, promiscuous, 1000 ms read
// time-out. The handle is non-blocking and delivers packets as they arrive: a blocking read
// waits for a packet however long it takes, so a quiet segment would keep a capture window
// from ever ending. Reads wait with WaitForPackets instead. Returns an empty handle on failure,
// with the reason in `error`; `permissionDenied`, when given, tells whether the library refused
// for lack of the right to capture.
//
// A capture into a file has other needs than a watch for a few ARP packets: no packet may be
// lost in a burst, while a second of delay does not matter. It asks for packets to be batched
// (not immediate) and for a larger kernel buffer.
struct CaptureOpenOptions {
    bool immediate = true;
    int bufferBytes = 0; // 0: the library's default
};
PcapHandle OpenCapture(const CaptureFunctions& fn, const std::string& adapterName,
                       std::string& error, const CaptureOpenOptions& options = {},
                       bool* permissionDenied = nullptr);

// Waits up to `timeout` of `clock` for the handle to have packets to read.
void WaitForPackets(const CaptureFunctions& fn, pcap_t* handle, const Clock& clock,
                    std::chrono::milliseconds timeout);

// Compiles `filter` (optimised, with `netmask`), sets it and frees the program at once.
// Returns false on either failure.
[[nodiscard]] bool SetCaptureFilter(const CaptureFunctions& fn, pcap_t* handle, const char* filter,
                                    std::uint32_t netmask);

// Dispatches one packet at a time to `callback` until `minutes` × 60 seconds have passed since
// `startSeconds` (a SecondCount of `clock`) or `stop` is set: 0, or kCaptureDispatchFailed
// when the library reports an error.
[[nodiscard]] int PumpCapture(const CaptureFunctions& fn, pcap_t* handle, const Clock& clock,
                              int minutes, std::int64_t startSeconds, pcap_handler callback,
                              u_char* user, const std::atomic<bool>& stop);

} // namespace orvane

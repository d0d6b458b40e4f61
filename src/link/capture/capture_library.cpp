/*
 * Binds the packet-capture library at run time and wraps the call sequences the program needs from
 * it. Load fills a table of function pointers, which the free functions take as an argument:
 * FindCaptureAdapter turns a local address into an adapter name, OpenCapture turns the name into a
 * handle, and SetCaptureFilter narrows what the handle delivers. Handles from OpenCapture do not
 * block, so readers poll them and call WaitForPackets when nothing is pending. Handles and lists
 * are released through the same table, so it must outlive them.
 */
#include "link/capture/capture_library.h"

#include <cstring>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>

#include "core/ipv4_text.h"

namespace orvane {
namespace {

// The pointer type is deduced from the table's field, which takes it from the pcap header; the
// lookup itself checks only the name.
template <class F> bool Resolve(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

} // namespace

int CaptureLibrary::Load(const std::vector<std::string>& candidates) {
    if (handle_ != nullptr)
        return 0;
    void* handle = nullptr;
    // The first library that opens is the one used. If it lacks a required function, Load fails
    // without trying the later names.
    for (const auto& name : candidates) {
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            break;
    }
    if (handle == nullptr)
        return kCaptureLibraryMissing;
    // Filled as a local copy and stored only on success, so a failed load leaves the object
    // unloaded with its table untouched.
    CaptureFunctions fn;
    const bool complete =
        Resolve(handle, "pcap_findalldevs", fn.findalldevs) &&
        Resolve(handle, "pcap_freealldevs", fn.freealldevs) &&
        Resolve(handle, "pcap_create", fn.create) &&
        Resolve(handle, "pcap_set_snaplen", fn.set_snaplen) &&
        Resolve(handle, "pcap_set_promisc", fn.set_promisc) &&
        Resolve(handle, "pcap_set_timeout", fn.set_timeout) &&
        Resolve(handle, "pcap_set_immediate_mode", fn.set_immediate_mode) &&
        Resolve(handle, "pcap_set_buffer_size", fn.set_buffer_size) &&
        Resolve(handle, "pcap_setnonblock", fn.setnonblock) &&
        Resolve(handle, "pcap_get_selectable_fd", fn.get_selectable_fd) &&
        Resolve(handle, "pcap_activate", fn.activate) &&
        Resolve(handle, "pcap_geterr", fn.geterr) && Resolve(handle, "pcap_compile", fn.compile) &&
        Resolve(handle, "pcap_freecode", fn.freecode) && Resolve(handle, "pcap_close", fn.close) &&
        Resolve(handle, "pcap_setfilter", fn.setfilter) &&
        Resolve(handle, "pcap_next_ex", fn.next_ex) &&
        Resolve(handle, "pcap_dump_open", fn.dump_open) && Resolve(handle, "pcap_loop", fn.loop) &&
        Resolve(handle, "pcap_breakloop", fn.breakloop) &&
        Resolve(handle, "pcap_dump_close", fn.dump_close) &&
        Resolve(handle, "pcap_dump", fn.dump) && Resolve(handle, "pcap_dispatch", fn.dispatch);
    if (!complete) {
        dlclose(handle);
        return kCaptureFunctionMissing;
    }
    (void)Resolve(handle, "pcap_sendpacket", fn.sendpacket);
    handle_ = handle;
    fn_ = fn;
    return 0;
}

// Open handles and device lists must be released before this: their deleters call through the
// table, which is reset to null pointers here. A second call does nothing.
void CaptureLibrary::Unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
        fn_ = CaptureFunctions{};
    }
}

int FindCaptureAdapter(const CaptureFunctions& fn, const std::string& localAddress,
                       CaptureAdapter& adapter, std::string& libraryError) {
    libraryError.clear();
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* raw = nullptr;
    if (fn.findalldevs(&raw, error) == -1) {
        libraryError.assign(error, strnlen(error, sizeof error));
        return kCaptureNoAdapter;
    }
    // Owns the list from here on, so each return below frees it.
    const PcapDeviceList list(raw, PcapDeviceListFree{&fn});
    const auto wanted = ParseIpv4(localAddress);
    if (!wanted)
        return kCaptureNoAdapter;
    for (pcap_if_t* dev = list.get(); dev != nullptr; dev = dev->next) {
        for (pcap_addr_t* a = dev->addresses; a != nullptr; a = a->next) {
            if (a->addr == nullptr || a->addr->sa_family != AF_INET)
                continue;
            // Both sides are in network byte order, so they compare without conversion.
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->addr);
            if (in->sin_addr.s_addr != *wanted)
                continue;
            // The name is copied because the list that holds it is freed on return.
            adapter.name = dev->name;
            adapter.netmask = 0;
            // The filter takes the netmask of the adapter's first address.
            if (const pcap_addr_t* first = dev->addresses; first != nullptr &&
                                                           first->netmask != nullptr &&
                                                           first->netmask->sa_family == AF_INET)
                adapter.netmask =
                    reinterpret_cast<const sockaddr_in*>(first->netmask)->sin_addr.s_addr;
            return 0;
        }
    }
    return kCaptureNoAdapter;
}

PcapHandle OpenCapture(const CaptureFunctions& fn, const std::string& adapterName,
                       std::string& error, const CaptureOpenOptions& options,
                       bool* permissionDenied) {
    if (permissionDenied != nullptr)
        *permissionDenied = false;
    char buffer[PCAP_ERRBUF_SIZE] = {};
    PcapHandle handle(fn.create(adapterName.c_str(), buffer), PcapCloser{&fn});
    if (!handle) {
        error = buffer;
        return handle;
    }
    // These settings can only be made between create and activate; the library refuses them on an
    // activated handle.
    if (fn.set_snaplen(handle.get(), 65536) != 0 || fn.set_promisc(handle.get(), 1) != 0 ||
        fn.set_timeout(handle.get(), 1000) != 0 ||
        fn.set_immediate_mode(handle.get(), options.immediate ? 1 : 0) != 0 ||
        (options.bufferBytes > 0 && fn.set_buffer_size(handle.get(), options.bufferBytes) != 0)) {
        // The error text belongs to the handle, so it is copied before the handle is closed.
        error = fn.geterr(handle.get());
        handle.reset();
        return handle;
    }
    // A positive result is a warning (for instance promiscuous mode not granted): the capture
    // still works, so it is not a failure.
    const int activated = fn.activate(handle.get());
    if (permissionDenied != nullptr)
        *permissionDenied = activated == PCAP_ERROR_PERM_DENIED;
    // WaitForPackets polls the handle's descriptor, so a handle that has none is refused here.
    if (activated < 0 || fn.setnonblock(handle.get(), 1, buffer) != 0 ||
        fn.get_selectable_fd(handle.get()) < 0) {
        error = fn.geterr(handle.get());
        handle.reset();
    }
    return handle;
}

void WaitForPackets(const CaptureFunctions& fn, pcap_t* handle, const Clock& clock,
                    std::chrono::milliseconds timeout) {
    (void)clock.WaitReady(fn.get_selectable_fd(handle), POLLIN, timeout);
}

bool SetCaptureFilter(const CaptureFunctions& fn, pcap_t* handle, const char* filter,
                      std::uint32_t netmask) {
    bpf_program program{};
    if (fn.compile(handle, &program, filter, 1, netmask) < 0)
        return false;
    const bool ok = fn.setfilter(handle, &program) >= 0;
    // The program can be freed whether or not it was accepted, since an installed filter does not
    // depend on it. When compiling fails there is nothing to free.
    fn.freecode(&program);
    return ok;
}

int PumpCapture(const CaptureFunctions& fn, pcap_t* handle, const Clock& clock, int minutes,
                std::int64_t startSeconds, pcap_handler callback, u_char* user,
                const std::atomic<bool>& stop) {
    // With minutes = 2 the loop ends once the difference reaches 120 seconds. The product is
    // formed in 64 bits so that a large number of minutes cannot overflow.
    while (SecondCount(clock) - startSeconds < static_cast<std::int64_t>(minutes) * 60) {
        // At most one packet is handled per call, so the time and `stop` are checked between
        // packets even under heavy traffic.
        const int rc = fn.dispatch(handle, 1, callback, user);
        if (rc < 0)
            return kCaptureDispatchFailed;
        // Checked after the dispatch, so one more packet may reach the callback once `stop` is
        // set. On a quiet segment it can go unnoticed for the length of the one-second wait below.
        if (stop.load())
            return 0;
        if (rc == 0)
            WaitForPackets(fn, handle, clock, std::chrono::milliseconds(1000));
    }
    return 0;
}

} // namespace orvane

// Endurance: many searches and refreshes, many event-log reads and a long trace against
// simulated terminals in a test bed of its own, watching the process for growth. Every
// `--every` rounds (every `--trace-every` seconds of the trace) it reads the open descriptors
// (/proc/self/fd), the resident and peak memory (/proc/self/status VmRSS, VmHWM) and the heap
// in use (mallinfo2), and prints one table row. Needs root; not run by ctest.
//
//   bench_endurance [--rounds N] [--reads N] [--trace-seconds S] [--every K] [--trace-every S]
//
// Defaults: 1000 search-and-refresh rounds (each search listens 5 seconds, so about 90 minutes),
// 1000 log reads, an hour of trace mode, a row every 100 rounds and every 100 seconds of the
// trace (its first after 5 seconds).
//
// Each phase is measured against its own first row, taken after one warm-up round (the
// allocator's pools, the link settings and the device list are set up by then). It fails when,
// at any later row, the descriptors are more than in that row by even one, the heap in use has
// grown by more than kHeapBound, or the resident memory by more than kRssBound.

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_bed.h"
#include "diagnostics/trace_session.h"
#include "discovery/null_view_hooks.h"
#include "discovery/search_workers.h"
#include "eventlog/event_log_read.h"
#include "link/frame/link_settings.h"
#include "process_sample.h"
#include "quiet_host.h"

namespace {

using namespace orvane;
using bench::Measure;
using bench::QuietHost;
using bench::Sample;
namespace fs = std::filesystem;

const std::string kSource = ORVANE_SOURCE_DIR;
const std::string kLinkConfig = kSource + "/config/link.conf";
constexpr const char* kLocal = "198.18.0.1";
constexpr std::uint32_t kLogDevice = 0x20300001;
constexpr std::uint32_t kTraceDevice = 0x20300002;
constexpr int kTerminals = 8;

constexpr long kHeapBound = 256 * 1024;     // bytes of heap in use
constexpr long kRssBound = 4 * 1024 * 1024; // bytes resident

// One phase's rows against its first.
class Watch {
public:
    explicit Watch(const char* phase) : phase_(phase) {}

    void Row(long round) {
        const Sample s = Measure();
        if (!started_) {
            first_ = s;
            started_ = true;
        }
        const long heapGrowth = s.heapBytes - first_.heapBytes;
        const long rssGrowth = (s.rssKiB - first_.rssKiB) * 1024;
        const bool bad = s.fds > first_.fds || heapGrowth > kHeapBound || rssGrowth > kRssBound;
        failed_ = failed_ || bad;
        std::printf("%-8s %8ld %5ld %10ld %10ld %12ld %+10ld%s\n", phase_, round, s.fds, s.rssKiB,
                    s.hwmKiB, s.heapBytes, heapGrowth, bad ? "  GROWTH" : "");
        std::fflush(stdout);
    }
    bool Failed() const { return failed_; }

private:
    const char* phase_;
    Sample first_;
    bool started_ = false;
    bool failed_ = false;
};

DeviceInfo Listed(std::uint32_t id, const char* address) {
    DeviceInfo d;
    d.deviceId = id;
    d.deviceType = 1;
    d.ipAddress = inet_addr(address);
    d.port = 1470;
    return d;
}

std::string Site() {
    std::string terminals;
    for (int i = 0; i < kTerminals; ++i) {
        char entry[256];
        std::snprintf(entry, sizeof entry,
                      R"(%s{"deviceId": %u, "deviceType": 1, "ip": "198.18.30.%d", "host": "h%d")",
                      i ? ", " : "", kLogDevice + static_cast<unsigned>(i), i + 1, i % 2);
        terminals += entry;
        if (i == 0) // kLogDevice
            terminals += R"(, "events": {"generate": 2000})";
        if (i == 1) // kTraceDevice
            terminals += R"(, "traceIntervalMs": 100)";
        terminals += "}";
    }
    return R"({"pc": "198.18.0.1/16", "terminals": [)" + terminals + "]}";
}

long Number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 ? value : -1;
}

} // namespace

int main(int argc, char** argv) {
    long rounds = 1000, reads = 1000, traceSeconds = 3600, every = 100, traceEvery = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long* into = a == "--rounds"          ? &rounds
                     : a == "--reads"         ? &reads
                     : a == "--trace-seconds" ? &traceSeconds
                     : a == "--every"         ? &every
                     : a == "--trace-every"   ? &traceEvery
                                              : nullptr;
        if (!into || i + 1 >= argc || (*into = Number(argv[++i])) < 0) {
            std::fprintf(stderr,
                         "usage: bench_endurance [--rounds N] [--reads N] "
                         "[--trace-seconds S] [--every K] [--trace-every S] (each 1 or more)\n");
            return 2;
        }
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_endurance: needs root (network namespaces)\n");
        return 2;
    }
    std::string error;
    if (!InitLinkSettings(kLinkConfig, error)) {
        std::fprintf(stderr, "bench_endurance: %s\n", error.c_str());
        return 2;
    }
    const std::string name = "benchlong" + std::to_string(getpid());
    const fs::path traceFolder = "/tmp/orvane-bench-" + name + "-trace";
    test::Bed bed(Site(), bench::BenchBedOptions(name));
    if (!bed.Up()) {
        std::fprintf(stderr, "%s\nbench_endurance: the test bed did not come up\n",
                     bed.Error().c_str());
        return 1;
    }
    if (!bed.WaitForwarding(std::chrono::seconds(10))) {
        std::fprintf(stderr, "bench_endurance: the bed's bridge does not forward\n");
        return 1;
    }
    test::NetnsGuard inside(bed.PcNamespace());
    if (!inside.Entered()) {
        std::fprintf(stderr, "bench_endurance: cannot enter the PC namespace\n");
        return 1;
    }
    std::printf("%d terminals; bounds: descriptors +0, heap +%ld KiB, resident +%ld KiB\n",
                kTerminals, kHeapBound / 1024, kRssBound / 1024);
    std::printf("%-8s %8s %5s %10s %10s %12s %10s\n", "phase", "round", "fds", "VmRSS KiB",
                "VmHWM KiB", "heap bytes", "growth");
    QuietHost host;
    NullViewHooks views;
    bool ok = true;

    // Searches and refreshes over one list, as a technician's session would keep it.
    {
        CDeviceList list;
        const DiscoveryEndpoint endpoint{
            .localAddress = kLocal, .targets = {}, .adapterAddresses = {}};
        Watch watch("search");
        for (long r = 1; r <= rounds; ++r) {
            (void)SearchWorker(host, views, list, endpoint);
            (void)RefreshWorker(host, views, list, endpoint);
            if (r == 1 || r % every == 0 || r == rounds)
                watch.Row(r);
        }
        int found = 0;
        for (std::uint32_t i = 0; i < kTerminals; ++i)
            found += list.FindDevice(kLogDevice + i) != nullptr;
        if (found != kTerminals) {
            std::fprintf(stderr, "bench_endurance: the search lists %d of %d\n", found, kTerminals);
            ok = false;
        }
        ok = ok && !watch.Failed();
    }

    // Event-log reads of one terminal into the same list entry.
    {
        CDeviceList list;
        list.AddDevice(Listed(kLogDevice, "198.18.30.1"));
        Watch watch("log");
        for (long r = 1; r <= reads && ok; ++r) {
            if (ReadEventLogWorker(host, list, kLogDevice, kLocal) != 0) {
                std::fprintf(stderr, "bench_endurance: log read %ld failed\n", r);
                ok = false;
            }
            if (r == 1 || r % every == 0 || r == reads)
                watch.Row(r);
        }
        ok = ok && !watch.Failed();
    }

    // Trace mode: the results are stored and removed at every row, so the disk stays as it was.
    if (ok) {
        fs::create_directories(traceFolder);
        CDeviceList list;
        list.AddDevice(Listed(kTraceDevice, "198.18.30.2"));
        DiagnosticsContext context{.list = &list,
                                   .device = *list.FindDevice(kTraceDevice),
                                   .localAddress = kLocal,
                                   .folder = traceFolder,
                                   .host = &host};
        Watch watch("trace");
        TraceSession session;
        if (session.Start(context) != 0) {
            std::fprintf(stderr, "bench_endurance: the trace did not start\n");
            ok = false;
        }
        const auto start = std::chrono::steady_clock::now();
        // The rows' seconds: after a warm-up of 5, every `traceEvery`, and at the end.
        std::vector<long> rows = {std::min(5L, traceSeconds)};
        for (long s = traceEvery; s < traceSeconds; s += traceEvery) {
            if (s > rows.back())
                rows.push_back(s);
        }
        if (traceSeconds > rows.back())
            rows.push_back(traceSeconds);
        for (const long s : rows) {
            if (!ok)
                break;
            const auto due = start + std::chrono::seconds(s);
            std::this_thread::sleep_until(due);
            if (!session.Running()) {
                std::fprintf(stderr, "bench_endurance: the trace ended by itself\n");
                ok = false;
            }
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(traceFolder, ignored))
                fs::remove(entry.path(), ignored);
            watch.Row(s);
        }
        session.Stop();
        std::printf("trace results stored %u, refused %u\n", session.ResultsStored(),
                    session.ResultsRefused());
        ok = ok && !watch.Failed() && session.ResultsStored() > 0 && session.ResultsRefused() == 0;
        std::error_code ignored;
        fs::remove_all(traceFolder, ignored);
    }
    if (host.messages > 0) {
        std::fprintf(stderr, "bench_endurance: %d messages shown\n", host.messages);
        ok = false;
    }
    std::printf("%s\n", ok ? "flat" : "FAILED");
    return ok ? 0 : 1;
}

// Watching a site for long: SiteWatch with its real search and reads against simulated
// terminals in a test bed of its own. Needs root; not run by ctest.
//
//   bench_watch endurance [--cycles N] [--every K]
//       64 terminals on 8 hosts, 1000 cycles by default; every 10 cycles one host's terminals
//       go away (all its packets dropped) and those of the host that went before come back.
//       A row every K cycles (default 100): descriptors, resident and peak memory, heap in
//       use. Fails when, at any row after the first (taken after 10 warm-up cycles), the
//       descriptors are more by even one, the heap has grown by more than 256 KiB or the
//       resident memory by more than 4 MiB, or when no terminal went offline and came back.
//   bench_watch cpu [--terminals N] [--cycles N]
//       512 terminals by default, 100 cycles: the CPU time per cycle (the first, which reads
//       every terminal, apart from the rest) and the resident memory after the cycles, with
//       the share of one core a 10-second interval would take.
//
// The cycles run back to back on a clock that runs 20 times faster than the real one: the
// 5-second search window lasts a quarter of a real second. The work of a cycle is the same
// (the same search, replies, reads, sockets and events); only the waits are shorter, and the
// wait between cycles, which costs nothing, is left out. CPU time is counted by the process's
// CPU clock and does not depend on the speed of the clock.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench_bed.h"
#include "discovery/site_watch.h"
#include "link/frame/link_settings.h"
#include "process_sample.h"
#include "quiet_host.h"
#include "run_cost.h"

namespace {

using namespace orvane;

const std::string kSource = ORVANE_SOURCE_DIR;
const std::string kLinkConfig = kSource + "/config/link.conf";
constexpr const char* kLocal = "198.18.0.1";
constexpr int kHosts = 8;
constexpr int kSpeedUp = 20;
constexpr long kHeapBound = 256 * 1024;
constexpr long kRssBound = 4 * 1024 * 1024;

// The real clock, `kSpeedUp` times faster: its time, its pauses and its waits.
class FastClock final : public Clock {
public:
    TimePoint Now() const override {
        const auto real = std::chrono::steady_clock::now();
        return start_ + (real - start_) * kSpeedUp;
    }
    void Pause(std::chrono::milliseconds d) const override {
        std::this_thread::sleep_for(std::chrono::microseconds(d) / kSpeedUp);
    }
    bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const override {
        pollfd p{fd, events, 0};
        const long ms = (timeout.count() + kSpeedUp - 1) / kSpeedUp;
        return ::poll(&p, 1, static_cast<int>(ms)) > 0;
    }

private:
    TimePoint start_ = std::chrono::steady_clock::now();
};

std::string Address(int i) {
    return "198.18." + std::to_string(40 + i % kHosts) + "." + std::to_string(1 + i / kHosts);
}

std::string Site(int terminals) {
    std::string s = R"({"pc": "198.18.0.1/16", "terminals": [)";
    for (int i = 0; i < terminals; ++i) {
        s += std::string(i ? "," : "") + R"({"deviceId": )" + std::to_string(0x20400000 + i) +
             R"(, "deviceType": )" + std::to_string(1 + i % 17) + R"(, "ip": ")" + Address(i) +
             R"(", "mask": "255.255.0.0", "host": "w)" + std::to_string(i % kHosts) +
             R"(", "blocks": {}})";
    }
    return s + "]}";
}

long Number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 ? value : -1;
}

// Drops all (100) or none (0) of a host's packets. The script finds the host among the
// machine's namespaces, whose listing another bed coming or going at that moment can cut
// short: it is tried again a few times.
bool HostLoss(test::Bed& bed, int host, int percent) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (bed.Loss(Address(host), percent))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::fprintf(stderr, "bench_watch: %s\n", bed.Error().c_str());
    return false;
}

int Endurance(test::Bed& bed, long cycles, long every) {
    FastClock clock;
    bench::QuietHost host;
    SiteWatch watch(
        SubnetWatchSteps({.localAddress = kLocal, .targets = {}, .adapterAddresses = {}}, clock),
        {2}, clock);
    std::printf("64 terminals; bounds: descriptors +0, heap +%ld KiB, resident +%ld KiB\n",
                kHeapBound / 1024, kRssBound / 1024);
    std::printf("%8s %5s %10s %10s %12s %10s %8s %8s\n", "cycle", "fds", "VmRSS KiB", "VmHWM KiB",
                "heap bytes", "growth", "offline", "back");
    bench::Sample first;
    bool failed = false;
    long offline = 0, back = 0;
    int away = -1; // the host whose terminals are away
    for (long cycle = 1; cycle <= cycles; ++cycle) {
        if (cycle % 10 == 0) {
            if (away >= 0 && !HostLoss(bed, away, 0))
                return 1;
            away = static_cast<int>((cycle / 10) % kHosts);
            if (!HostLoss(bed, away, 100))
                return 1;
        }
        const WatchCycle result = watch.RunCycle(host);
        if (result.searchCode != 0)
            return std::fprintf(stderr, "bench_watch: the search failed: %d\n", result.searchCode),
                   1;
        for (const WatchEvent& e : result.events) {
            offline += e.kind == WatchEventKind::Offline;
            back += e.kind == WatchEventKind::Back;
        }
        if (cycle != 10 && cycle % every != 0)
            continue;
        const bench::Sample s = bench::Measure();
        if (cycle == 10)
            first = s;
        const long heapGrowth = s.heapBytes - first.heapBytes;
        const long rssGrowth = (s.rssKiB - first.rssKiB) * 1024;
        const bool bad = s.fds > first.fds || heapGrowth > kHeapBound || rssGrowth > kRssBound;
        failed = failed || bad;
        std::printf("%8ld %5ld %10ld %10ld %12ld %+10ld %8ld %8ld%s\n", cycle, s.fds, s.rssKiB,
                    s.hwmKiB, s.heapBytes, heapGrowth, offline, back, bad ? "  GROWTH" : "");
        std::fflush(stdout);
    }
    if (offline == 0 || back == 0) {
        std::printf("FAILED: no terminal went offline and came back\n");
        return 1;
    }
    std::printf(failed ? "FAILED: the process grew\n" : "flat\n");
    return failed ? 1 : 0;
}

int Cpu(long terminals, long cycles) {
    FastClock clock;
    bench::QuietHost host;
    SiteWatch watch(
        SubnetWatchSteps({.localAddress = kLocal, .targets = {}, .adapterAddresses = {}}, clock),
        {}, clock);
    const clockid_t cpu = CLOCK_PROCESS_CPUTIME_ID;
    double start = bench::CpuSeconds(cpu);
    WatchCycle result = watch.RunCycle(host);
    const double firstCycle = bench::CpuSeconds(cpu) - start;
    std::size_t appeared = result.events.size();
    const bench::Sample before = bench::Measure();
    start = bench::CpuSeconds(cpu);
    for (long c = 2; c <= cycles; ++c) {
        result = watch.RunCycle(host);
        if (result.replies != terminals)
            std::fprintf(stderr, "bench_watch: cycle %ld: %d replies of %ld\n", c, result.replies,
                         terminals);
    }
    const double perCycle = (bench::CpuSeconds(cpu) - start) / static_cast<double>(cycles - 1);
    const bench::Sample after = bench::Measure();
    std::printf("%ld terminals, %zu appeared in the first cycle\n", terminals, appeared);
    std::printf("CPU: first cycle %.1f ms, then %.2f ms per cycle: %.3f %% of one core at a "
                "10-second interval (target under 2 %%)\n",
                firstCycle * 1e3, perCycle * 1e3, perCycle / 10.0 * 100.0);
    std::printf("resident after cycle 1: %ld KiB, after cycle %ld: %ld KiB (%+ld KiB); "
                "descriptors %ld -> %ld\n",
                before.rssKiB, cycles, after.rssKiB, after.rssKiB - before.rssKiB, before.fds,
                after.fds);
    return perCycle / 10.0 < 0.02 && after.fds <= before.fds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool endurance = mode == "endurance";
    long cycles = endurance ? 1000 : 100, every = 100, terminals = endurance ? 64 : 512;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        long* into = a == "--cycles"                    ? &cycles
                     : a == "--every" && endurance      ? &every
                     : a == "--terminals" && !endurance ? &terminals
                                                        : nullptr;
        if (!into || i + 1 >= argc || (*into = Number(argv[++i])) < 0) {
            std::fprintf(stderr, "usage: bench_watch endurance [--cycles N] [--every K]\n"
                                 "       bench_watch cpu [--terminals N] [--cycles N]\n");
            return 2;
        }
    }
    if (!endurance && mode != "cpu") {
        std::fprintf(stderr, "usage: bench_watch endurance|cpu [OPTIONS]\n");
        return 2;
    }
    if (cycles < 10 || terminals > 512) {
        std::fprintf(stderr, "bench_watch: at least 10 cycles and at most 512 terminals\n");
        return 2;
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_watch: needs root (network namespaces)\n");
        return 2;
    }
    std::string error;
    if (!InitLinkSettings(kLinkConfig, error)) {
        std::fprintf(stderr, "bench_watch: %s\n", error.c_str());
        return 2;
    }
    const std::string name = "benchwatch" + std::to_string(getpid() % 100000);
    test::Bed bed(Site(static_cast<int>(terminals)), bench::BenchBedOptions(name));
    if (!bed.Up()) {
        std::fprintf(stderr, "%s\nbench_watch: the test bed did not come up\n",
                     bed.Error().c_str());
        return 1;
    }
    if (!bed.WaitForwarding(std::chrono::seconds(10))) {
        std::fprintf(stderr, "bench_watch: the bed's bridge does not forward\n");
        return 1;
    }
    test::NetnsGuard inside(bed.PcNamespace());
    if (!inside.Entered()) {
        std::fprintf(stderr, "bench_watch: cannot enter the PC namespace\n");
        return 1;
    }
    return endurance ? Endurance(bed, cycles, every) : Cpu(terminals, cycles);
}

// Provisions 256 simulated terminals, a tenth of which do not answer: the plan is checked,
// every network record written and read back, one terminal at a time (--jobs 1) and eight at
// a time (--jobs 8), side by side in one run. Each run moves every answering terminal to an
// address of its own in a new range. Beside each time stands the time the unanswered
// terminals' time-outs alone must take at that many jobs (one time-out, measured here, per
// unanswered terminal, spread over the jobs). The terminals sit on eight hosts of a test bed of
// its own; the runs go from the bed's PC namespace. Needs root; not run by ctest.
//
//   bench_provision [--terminals N]

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_bed.h"
#include "discovery/provision_run.h"
#include "link/frame/link_settings.h"
#include "link/udp/discovery.h"

namespace {

using namespace orvane;
using Stopwatch = std::chrono::steady_clock;

const std::string kSource = ORVANE_SOURCE_DIR;
constexpr const char* kLocal = "198.18.0.1";
constexpr int kHosts = 8;
constexpr std::uint32_t kFirstId = 0x20300000;

// Every tenth terminal, from the first, is listed but nowhere on the network.
bool Answers(int i) {
    return i % 10 != 0;
}

// The address of terminal `i` in range `range` (0: where the site puts it; 1 and 2: where the
// runs move it).
std::string Address(int i, int range) {
    return "198.18." + std::to_string(10 + 10 * range + i % kHosts) + "." +
           std::to_string(1 + i / kHosts);
}

std::string Site(int terminals) {
    std::string s = R"({"pc": "198.18.0.1/16", "terminals": [)";
    bool first = true;
    for (int i = 0; i < terminals; ++i) {
        if (!Answers(i))
            continue;
        s += (first ? "" : ",") + std::string(R"({"deviceId": )") + std::to_string(kFirstId + i) +
             R"(, "deviceType": 1, "ip": ")" + Address(i, 0) +
             R"(", "mask": "255.255.0.0", "gateway": "198.18.0.254", "host": "p)" +
             std::to_string(i % kHosts) + R"(", "blocks": {}})";
        first = false;
    }
    return s + "]}";
}

// How long the configuration read takes to give up on a terminal that does not answer.
double OneTimeout() {
    UdpSocket socket;
    if (OpenUdpSocket(kLocal, 0, socket) != kLinkOk)
        return -1;
    NetworkRecord108 record;
    const auto start = Stopwatch::now();
    if (ReadNetConfigDiscovery(socket, kFirstId, record) != kDiscoveryNoReply)
        return -1;
    return std::chrono::duration<double>(Stopwatch::now() - start).count();
}

struct RunFigures {
    double seconds = -1; // plan, write and read back
    int done = 0;
    int refused = 0;
};

// Moves every terminal from range `range` - 1 to range `range`, `jobs` at a time.
RunFigures Provision(int terminals, int range, unsigned jobs) {
    CDeviceList list;
    std::vector<PlanEntry> entries;
    for (int i = 0; i < terminals; ++i) {
        DeviceInfo d;
        d.deviceId = kFirstId + static_cast<std::uint32_t>(i);
        d.deviceType = 1;
        d.ipAddress = inet_addr(Address(i, range - 1).c_str());
        d.subnetMask = inet_addr("255.255.0.0");
        d.gateway = inet_addr("198.18.0.254");
        d.port = 1470;
        d.serverPort = 7005;
        list.AddDevice(d);
        PlanEntry e;
        e.deviceId = d.deviceId;
        e.values.ip = inet_addr(Address(i, range).c_str());
        entries.push_back(e);
    }
    RunFigures figures;
    const auto start = Stopwatch::now();
    const PlanCheck plan = CheckPlan(entries, list, {inet_addr(kLocal)});
    if (!plan.refusals.empty()) {
        std::fprintf(stderr, "bench_provision: the plan is refused: %s\n",
                     plan.refusals.front().c_str());
        return figures;
    }
    ProvisionEndpoint endpoint;
    endpoint.localAddress = kLocal;
    const auto results = RunProvision(plan.devices, endpoint, jobs, [] { return false; });
    figures.seconds = std::chrono::duration<double>(Stopwatch::now() - start).count();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const ProvisionResult& r = results[i];
        figures.done += r.state == ProvisionState::Done;
        figures.refused += r.state == ProvisionState::Refused;
        // An answering terminal that was not done is worth a line.
        if (Answers(static_cast<int>(i)) && r.state != ProvisionState::Done)
            std::fprintf(stderr, "bench_provision: --jobs %u: %u: %s\n", jobs, r.deviceId,
                         ProvisionResultText(r).c_str());
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    int terminals = 256;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--terminals" && i + 1 < argc) {
            terminals = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_provision [--terminals N]\n");
            return 2;
        }
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_provision: needs root (network namespaces)\n");
        return 2;
    }
    if (terminals < 1 || terminals > 2000) {
        std::fprintf(stderr, "bench_provision: --terminals 1..2000\n");
        return 2;
    }
    std::string error;
    if (!InitLinkSettings(kSource + "/config/link.conf", error)) {
        std::fprintf(stderr, "bench_provision: %s\n", error.c_str());
        return 2;
    }
    int silent = 0;
    for (int i = 0; i < terminals; ++i)
        silent += !Answers(i);
    test::Bed bed(Site(terminals), bench::BenchBedOptions("benchprov" + std::to_string(getpid())));
    if (!bed.Up()) {
        std::fprintf(stderr, "%s\nbench_provision: the test bed did not come up\n",
                     bed.Error().c_str());
        return 1;
    }
    std::printf("%d terminals on %d hosts, %d of them not answering\n", terminals, kHosts, silent);
    std::fflush(stdout);
    double timeout = -1;
    RunFigures one, eight;
    const bool entered = bed.InPc([&] {
        timeout = OneTimeout();
        if (timeout < 0)
            return;
        one = Provision(terminals, 1, 1);
        eight = Provision(terminals, 2, 8);
    });
    if (!entered || timeout < 0 || one.seconds < 0 || eight.seconds < 0) {
        std::fprintf(stderr, "bench_provision: a run failed\n");
        return 1;
    }
    std::printf("one time-out: %.3f s\n", timeout);
    bool ok = true;
    for (const auto& [jobs, run] : {std::pair{1u, one}, std::pair{8u, eight}}) {
        // The unanswered terminals' time-outs, spread as evenly as the jobs allow.
        const double alone = timeout * ((silent + jobs - 1) / jobs);
        std::printf("--jobs %u: %.3f s (%d done, %d refused); the time-outs alone %.3f s, "
                    "%.2fx that\n",
                    jobs, run.seconds, run.done, run.refused, alone, run.seconds / alone);
        ok = ok && run.done == terminals - silent && run.refused == silent;
    }
    std::printf("--jobs 8 is %.2fx faster than --jobs 1\n", one.seconds / eight.seconds);
    if (!ok)
        std::fprintf(stderr, "bench_provision: not every answering terminal was done, or not "
                             "every silent one refused\n");
    return ok ? 0 : 1;
}

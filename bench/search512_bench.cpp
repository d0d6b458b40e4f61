// Searches 512 simulated terminals on one namespace of a test bed of its own and reports how
// many were found and how long it took. Needs root; not run by ctest.
//
//   bench_search512 [--terminals N] [--rounds R] [--shared-address]
//
// --shared-address puts every terminal on one address (one socket answers for all), otherwise
// each has its own address on the same interface.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

#include "bench_bed.h"
#include "link/frame/link_settings.h"
#include "link/udp/discovery.h"

namespace {

using namespace orvane;
using Stopwatch = std::chrono::steady_clock;

const std::string kSource = ORVANE_SOURCE_DIR;
const std::string kLinkConfig = kSource + "/config/link.conf";

std::string SiteJson(int terminals, bool shared) {
    std::string s = R"({"pc": "198.18.0.1/16", "terminals": [)";
    for (int i = 0; i < terminals; ++i) {
        const std::string ip =
            shared ? "198.18.1.1"
                   : "198.18." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
        s += std::string(i ? "," : "") + R"({"deviceId": )" + std::to_string(0x20100000 + i) +
             R"(, "deviceType": )" + std::to_string(1 + i % 17) + R"(, "ip": ")" + ip +
             R"(", "host": "all", "blocks": {}})";
    }
    return s + "]}";
}

} // namespace

int main(int argc, char** argv) {
    int terminals = 512;
    int rounds = 1;
    bool shared = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--terminals" && i + 1 < argc)
            terminals = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--shared-address")
            shared = true;
        else {
            std::fprintf(stderr, "usage: bench_search512 [--terminals N] [--rounds R] "
                                 "[--shared-address]\n");
            return 2;
        }
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_search512: needs root (network namespaces)\n");
        return 2;
    }
    if (terminals < 1 || terminals > 1000) {
        std::fprintf(stderr, "bench_search512: --terminals 1..1000\n");
        return 2;
    }
    std::string error;
    if (!InitLinkSettings(kLinkConfig, error)) {
        std::fprintf(stderr, "bench_search512: %s\n", error.c_str());
        return 2;
    }
    const std::string name = "bench" + std::to_string(getpid());
    const auto setupStart = Stopwatch::now();
    // The bed for the run: up when built, down when destroyed, whatever happened in between.
    test::Bed bed(SiteJson(terminals, shared), bench::BenchBedOptions(name));
    if (!bed.Up()) {
        std::fprintf(stderr, "%s\n", bed.Error().c_str());
        std::fprintf(stderr, "bench_search512: the test bed did not come up\n");
        return 1;
    }
    const double setup = std::chrono::duration<double>(Stopwatch::now() - setupStart).count();
    std::printf("bed with %d terminals (%s) up in %.2f s\n", terminals,
                shared ? "one shared address" : "one address each", setup);
    std::fflush(stdout);
    bool all = true;
    // The searches run inside the namespace and come back before the bed goes down.
    const bool entered = bed.InPc([&] {
        UdpSocket socket;
        if (OpenUdpSocket("198.18.0.1", kTerminalUdpPort, socket) != kLinkOk) {
            std::fprintf(stderr, "bench_search512: cannot open the UDP socket\n");
            all = false;
            return;
        }
        for (int r = 0; r < rounds; ++r) {
            SearchResults results;
            IPPacket packet;
            Ipv4Endpoint sender;
            const auto start = Stopwatch::now();
            static_cast<void>(SearchSubnet(socket, packet, sender, results));
            const double took = std::chrono::duration<double>(Stopwatch::now() - start).count();
            std::set<std::uint32_t> ids;
            for (std::size_t i = 0; i < results.count; ++i)
                ids.insert(results.entries[i].deviceId);
            const int expected = std::min(terminals, static_cast<int>(kMaxSearchResults));
            std::printf("search %d: found %zu/%d (%zu replies) in %.3f s\n", r + 1, ids.size(),
                        expected, results.count, took);
            std::fflush(stdout);
            all = all && static_cast<int>(ids.size()) == expected;
        }
    });
    if (!entered) {
        std::fprintf(stderr, "bench_search512: cannot enter the PC namespace\n");
        return 1;
    }
    return all ? 0 : 1;
}

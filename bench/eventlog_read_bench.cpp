// Reads the event log of one simulated terminal (1,000,000 records of 24 bytes by default)
// and, for comparison, moves the same bytes with the same number of request/reply round trips
// over a plain TCP connection (no framing, no cipher). Both run over the loopback path inside
// the terminal's own namespace of a test bed. Needs root; not run by ctest.
//
// Besides the wall-clock time of each run it prints what each side spent per record and per
// round trip: the CPU time and system calls of the client (the reading thread) and of the
// server (the simulator; the baseline's serving thread). Those hold still on a loaded machine,
// where wall-clock times do not. A read first fills the simulator's log, untimed.
//
//   bench_eventlog_read [--records N] [--rounds R]

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_bed.h"
#include "core/fd.h"
#include "eventlog/event_log_read.h"
#include "link/frame/link_settings.h"
#include "quiet_host.h"
#include "run_cost.h"

namespace {

using namespace orvane;
using bench::QuietHost;
using Stopwatch = std::chrono::steady_clock;

const std::string kSource = ORVANE_SOURCE_DIR;
const std::string kLinkConfig = kSource + "/config/link.conf";
constexpr const char* kAddress = "198.18.9.1";
constexpr std::uint32_t kDeviceId = 0x20200001;
constexpr std::size_t kRecordSize = 24;
constexpr std::size_t kBatch = 256; // the simulator's records per batch
constexpr std::size_t kRequestSize = 40;
constexpr std::uint16_t kBaselinePort = 5999;

// What a run took: its wall-clock seconds (negative on failure), and each side's costs.
struct Run {
    double seconds = -1;
    bench::RunCost client{0, CLOCK_THREAD_CPUTIME_ID};
    bench::RunCost server;

    explicit Run(bench::RunCost serverCost) : server(std::move(serverCost)) {}
};

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in Endpoint(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(kAddress);
    return a;
}

// The baseline: a plain server that answers each 40-byte request with the bytes of one batch
// (a 4-byte count first), and a client that asks as the read does: the count, then batches.
void Baseline(std::size_t records, Run& run) {
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Endpoint(kBaselinePort);
    if (::bind(listener.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener.Get(), 1) != 0)
        return;
    std::vector<std::uint8_t> log(records * kRecordSize, 0x5A);
    std::thread server([&] {
        Fd peer(::accept(listener.Get(), nullptr, nullptr));
        if (!peer.Valid())
            return;
        NoDelay(peer.Get());
        run.server = bench::RunCost(0, CLOCK_THREAD_CPUTIME_ID);
        run.server.Start();
        struct StopAtEnd {
            bench::RunCost& cost;
            ~StopAtEnd() { cost.Stop(); }
        } stopAtEnd{run.server};
        std::uint8_t request[kRequestSize];
        std::size_t next = 0;
        bool first = true;
        while (ReadAll(peer.Get(), request, sizeof request)) {
            if (first) { // the count
                const auto n = static_cast<std::uint32_t>(records);
                std::uint8_t count[4];
                std::memcpy(count, &n, sizeof n);
                first = false;
                if (!WriteAll(peer.Get(), count, sizeof count))
                    return;
                continue;
            }
            const std::size_t n = std::min(kBatch, records - next);
            if (!WriteAll(peer.Get(), log.data() + next * kRecordSize, n * kRecordSize))
                return;
            next += n;
        }
    });
    std::vector<std::uint8_t> into(records * kRecordSize);
    run.client.Start();
    const auto start = Stopwatch::now();
    bool ok = false;
    {
        Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        NoDelay(client.Get());
        sockaddr_in to = Endpoint(kBaselinePort);
        if (::connect(client.Get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            std::uint8_t request[kRequestSize] = {};
            std::uint8_t count[4];
            ok = WriteAll(client.Get(), request, sizeof request) &&
                 ReadAll(client.Get(), count, sizeof count);
            for (std::size_t done = 0; ok && done < records;) {
                const std::size_t n = std::min(kBatch, records - done);
                ok = WriteAll(client.Get(), request, sizeof request) &&
                     ReadAll(client.Get(), into.data() + done * kRecordSize, n * kRecordSize);
                done += n;
            }
        }
    }
    const double took = std::chrono::duration<double>(Stopwatch::now() - start).count();
    run.client.Stop();
    server.join();
    run.seconds = ok ? took : -1;
}

// The read as the program does it.
void Read(std::size_t records, Run& run) {
    CDeviceList list;
    DeviceInfo d;
    d.deviceId = kDeviceId;
    d.deviceType = 4;
    d.ipAddress = inet_addr(kAddress);
    d.port = 1470;
    list.AddDevice(d);
    QuietHost host;
    run.client.Start();
    run.server.Start();
    const auto start = Stopwatch::now();
    const int rc = ReadEventLogWorker(host, list, kDeviceId, kAddress);
    const double took = std::chrono::duration<double>(Stopwatch::now() - start).count();
    run.server.Stop();
    run.client.Stop();
    const DeviceInfo* read = list.FindDevice(kDeviceId);
    run.seconds = rc != 0 || read->logRecords.size() != records * kRecordSize ? -1 : took;
}

// The simulator's process id: the first the bed recorded (its only terminal host's).
pid_t SimulatorPid(const test::Bed& bed) {
    std::FILE* f = std::fopen((bed.Dir() + "/pids").c_str(), "r");
    if (!f)
        return 0;
    int pid = 0;
    if (std::fscanf(f, "%d", &pid) != 1)
        pid = 0;
    std::fclose(f);
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t records = 1000000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--records" && i + 1 < argc)
            records = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_eventlog_read [--records N] [--rounds R]\n");
            return 2;
        }
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_eventlog_read: needs root (network namespaces)\n");
        return 2;
    }
    if (records < 1 || records > 4000000 || rounds < 1) {
        std::fprintf(stderr, "bench_eventlog_read: --records 1..4000000, --rounds 1 or more\n");
        return 2;
    }
    std::string error;
    if (!InitLinkSettings(kLinkConfig, error)) {
        std::fprintf(stderr, "bench_eventlog_read: %s\n", error.c_str());
        return 2;
    }
    const std::string site = R"({"pc": "198.18.0.1/16", "terminals": [{"deviceId": )" +
                             std::to_string(kDeviceId) + R"(, "deviceType": 4, "ip": ")" +
                             kAddress + R"(", "host": "log", "events": {"generate": )" +
                             std::to_string(records) + "}}]}";
    const std::string name = "benchlog" + std::to_string(getpid());
    test::Bed bed(site, bench::BenchBedOptions(name));
    if (!bed.Up()) {
        std::fprintf(stderr, "%s\nbench_eventlog_read: the test bed did not come up\n",
                     bed.Error().c_str());
        return 1;
    }
    bool ok = true;
    {
        // Inside the terminal's namespace: the client and the simulator meet on its loopback.
        test::NetnsGuard inside(bed.Namespace("h0"));
        if (!inside.Entered()) {
            std::fprintf(stderr, "bench_eventlog_read: cannot enter the terminal's namespace\n");
            return 1;
        }
        const std::size_t trips = 1 + (records + kBatch - 1) / kBatch;
        const pid_t sim = SimulatorPid(bed);
        const auto simCost = [sim] { return bench::RunCost(sim, bench::ProcessCpuClock(sim)); };
        std::printf("%zu records of %zu bytes, %zu round trips (the read includes its 100 ms "
                    "pause after connecting)\n",
                    records, kRecordSize, trips);
        Run warmUp(simCost());
        Read(records, warmUp);
        ok = warmUp.seconds > 0;
        for (int r = 0; r < rounds && ok; ++r) {
            Run read(simCost());
            Read(records, read);
            Run base(bench::RunCost(0, CLOCK_THREAD_CPUTIME_ID));
            Baseline(records, base);
            ok = read.seconds > 0 && base.seconds > 0;
            if (!ok) {
                std::fprintf(stderr, "round %d failed\n", r + 1);
                break;
            }
            std::printf("round %d: read %.3f s, plain TCP %.3f s, ratio %.2f\n", r + 1,
                        read.seconds, base.seconds, read.seconds / base.seconds);
            std::printf("  read       client %s\n", read.client.Text(records, trips).c_str());
            std::printf("             simulator %s\n", read.server.Text(records, trips).c_str());
            std::printf("  plain TCP  client %s\n", base.client.Text(records, trips).c_str());
            std::printf("             server %s\n", base.server.Text(records, trips).c_str());
            std::fflush(stdout);
        }
        if (warmUp.seconds <= 0)
            std::fprintf(stderr, "the first read failed\n");
    }
    return ok ? 0 : 1;
}

// Reads the event log of one simulated terminal (1,000,000 records of 24 bytes by default)
// and, for comparison, moves the same bytes with the same number of request/reply round trips
// over a plain TCP connection (no framing, no cipher), its server on a thread of this process
// and then in a process of its own, as the simulator is. All run over the loopback path inside
// the terminal's own namespace of a test bed. Needs root; not run by ctest.
//
// Besides the wall-clock time of each run it prints what each side spent per record and per
// round trip: the CPU time and system calls of the client (the reading thread) and of the
// server (the simulator; the baseline's server). Those hold still on a loaded machine, where
// wall-clock times do not. The read includes the 100 ms pause after connecting that the
// protocol asks for; its ratios are also given without it. A read first fills the
// simulator's log, untimed.
//
//   bench_eventlog_read [--records N] [--rounds R]

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_bed.h"
#include "core/fd.h"
#include "eventlog/event_log_read.h"
#include "link/frame/link_settings.h"
#include "link/tcp/tcp_link.h"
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

// The baseline's server: answers each 40-byte request on its first connection with the bytes
// of one batch (a 4-byte count first), until the client closes.
void Serve(int listener, std::size_t records, const std::vector<std::uint8_t>& log) {
    Fd peer(::accept(listener, nullptr, nullptr));
    if (!peer.Valid())
        return;
    NoDelay(peer.Get());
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
}

// Where the baseline's server runs: on a thread of this process, or in a process of its own
// as the simulator does (switching between two processes costs more than between two threads,
// on a virtual machine much more).
enum class ServerIn { Thread, Process };

// The baseline: the plain server, and a client that asks as the read does: the count, then
// the batches.
void Baseline(std::size_t records, ServerIn where, Run& run) {
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Endpoint(kBaselinePort);
    if (::bind(listener.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener.Get(), 1) != 0)
        return;
    const std::vector<std::uint8_t> log(records * kRecordSize, 0x5A);
    std::thread server;
    pid_t child = -1;
    if (where == ServerIn::Thread) {
        server = std::thread([&] {
            run.server = bench::RunCost(0, CLOCK_THREAD_CPUTIME_ID);
            run.server.Start();
            Serve(listener.Get(), records, log);
            run.server.Stop();
        });
    } else {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        const Fd readyIn(ready[0]);
        Fd readyOut(ready[1]);
        child = ::fork();
        if (child < 0)
            return;
        if (child == 0) {
            // The log's pages are touched before the run, as the simulator's are.
            std::uint8_t sum = 0;
            for (std::size_t i = 0; i < log.size(); i += 4096)
                sum = static_cast<std::uint8_t>(sum + log[i]);
            const std::uint8_t go = sum | 1;
            if (::write(readyOut.Get(), &go, 1) == 1)
                Serve(listener.Get(), records, log);
            ::_exit(0);
        }
        readyOut.Reset();
        std::uint8_t go = 0;
        if (::read(readyIn.Get(), &go, 1) != 1) {
            ::waitpid(child, nullptr, 0);
            return;
        }
        run.server = bench::RunCost(child, bench::ProcessCpuClock(child));
        run.server.Start();
    }
    std::vector<std::uint8_t> into(records * kRecordSize);
    run.client.Start();
    const auto start = Stopwatch::now();
    bool ok = false;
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
    const double took = std::chrono::duration<double>(Stopwatch::now() - start).count();
    run.client.Stop();
    if (child > 0)
        run.server.Stop(); // while the server process is still there to be asked
    client.Reset();
    if (server.joinable())
        server.join();
    if (child > 0)
        ::waitpid(child, nullptr, 0);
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
        std::printf("%zu records of %zu bytes, %zu round trips\n", records, kRecordSize, trips);
        Run warmUp(simCost());
        Read(records, warmUp);
        ok = warmUp.seconds > 0;
        // Each round's ratios, for their medians at the end (wall-clock times scatter widely on
        // a loaded machine).
        std::vector<double> ratios[4];
        for (int r = 0; r < rounds && ok; ++r) {
            Run read(simCost());
            Read(records, read);
            Run base(bench::RunCost(0, CLOCK_THREAD_CPUTIME_ID));
            Baseline(records, ServerIn::Thread, base);
            Run apart(bench::RunCost(0, CLOCK_THREAD_CPUTIME_ID));
            Baseline(records, ServerIn::Process, apart);
            ok = read.seconds > 0 && base.seconds > 0 && apart.seconds > 0;
            if (!ok) {
                std::fprintf(stderr, "round %d failed\n", r + 1);
                break;
            }
            const double paused = read.seconds - kConnectPauseMs / 1000.0;
            std::printf("round %d: read %.3f s, plain TCP %.3f s, ratio %.2f (%.2f without the "
                        "pause); plain TCP with the server in its own process %.3f s, ratio "
                        "%.2f (%.2f)\n",
                        r + 1, read.seconds, base.seconds, read.seconds / base.seconds,
                        paused / base.seconds, apart.seconds, read.seconds / apart.seconds,
                        paused / apart.seconds);
            std::printf("  read           client %s\n", read.client.Text(records, trips).c_str());
            std::printf("                 simulator %s\n",
                        read.server.Text(records, trips).c_str());
            std::printf("  plain TCP      client %s\n", base.client.Text(records, trips).c_str());
            std::printf("                 server %s\n", base.server.Text(records, trips).c_str());
            std::printf("  plain, apart   client %s\n", apart.client.Text(records, trips).c_str());
            std::printf("                 server %s\n", apart.server.Text(records, trips).c_str());
            std::fflush(stdout);
            ratios[0].push_back(read.seconds / base.seconds);
            ratios[1].push_back(paused / base.seconds);
            ratios[2].push_back(read.seconds / apart.seconds);
            ratios[3].push_back(paused / apart.seconds);
        }
        if (ok) {
            double median[4];
            for (int i = 0; i < 4; ++i) {
                std::sort(ratios[i].begin(), ratios[i].end());
                median[i] = ratios[i][ratios[i].size() / 2];
            }
            std::printf("median ratios over %d rounds: to plain TCP %.2f (%.2f without the pause), "
                        "to plain TCP with the server in its own process %.2f (%.2f)\n",
                        rounds, median[0], median[1], median[2], median[3]);
        }
        if (warmUp.seconds <= 0)
            std::fprintf(stderr, "the first read failed\n");
    }
    return ok ? 0 : 1;
}

// The capture and ping figures, in a test bed of their own (root; not run by ctest):
//  - a burst of UDP datagrams from a terminal's namespace to the PC, captured at the same time
//    by `orvane capture` and by dumpcap on the PC's interface: the packets each wrote;
//  - the median round trip of 100 echo requests to the terminal, our echo sender next to
//    iputils ping.
//
//   bench_capture [--packets N]   (default 25000)

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_bed.h"
#include "core/fd.h"
#include "registry/device_file.h"
#include "troubleshoot/echo.h"
#include "troubleshoot/ping_worker.h"

namespace {

using namespace orvane;
using namespace std::chrono_literals;
using Stopwatch = std::chrono::steady_clock;

// The bed's site text in main spells out the PC address, the terminal's address and its id 501
// again as literals, so a change to these constants has to be made there as well.
const std::string kSource = ORVANE_SOURCE_DIR;
const std::string kBinaries = ORVANE_BINARY_DIR;
const std::string kTerminal = "198.18.5.1";
constexpr std::uint32_t kTerminalId = 501;

// tshark prints one line per frame here, so the newlines are the packets. An empty capture gives
// 0, while -1 in the printed figures means that tshark itself failed.
int CountPackets(const std::string& file) {
    std::string out;
    if (test::RunCommand("tshark -n -r " + test::ShellQuote(file) + " -T fields -e frame.number",
                         &out, false) != 0)
        return -1;
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// Sends `count` datagrams of 200 bytes from the calling thread's namespace to the PC.
int SendBurst(int count) {
    // On Linux a socket stays in the network namespace of the thread that creates it, so it is
    // opened here, after the caller has entered the terminal's namespace, and not handed in from
    // outside.
    const Fd socket(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = inet_addr("198.18.0.1");
    const std::vector<std::uint8_t> payload(200, 0x5A);
    // Counts what sendto accepted, not what reached the PC; the captures are measured against this
    // number rather than against the number asked for.
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        if (::sendto(socket.Get(), payload.data(), payload.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0)
            ++sent;
    }
    return sent;
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// for 100 replies that is index 50, the 51st smallest. No values give -1, which no real round trip
// can be.
double Median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int packets = 25000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--packets" && i + 1 < argc)
            packets = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_capture [--packets N]\n");
            return 2;
        }
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_capture: needs root (network namespaces)\n");
        return 2;
    }
    // The process id keeps the bed, its site file and the folder below apart from those of another
    // run at the same time.
    const std::string name = "cap" + std::to_string(getpid());
    test::Bed bed(R"({"pc": "198.18.0.1/16", "terminals": [{"deviceId": 501, "deviceType": 5,
                     "ip": "198.18.5.1", "mask": "255.255.0.0"}]})",
                  bench::BenchBedOptions(name));
    if (!bed.Up()) {
        std::fprintf(stderr, "%s\nbench_capture: the test bed did not come up\n",
                     bed.Error().c_str());
        return 1;
    }
    const std::string dir = "/tmp/orvane-bench-" + name;
    test::RunCommand("mkdir -p " + test::ShellQuote(dir));
    // The capture command is given only a device id, so it needs a device file that ties 501 to
    // the terminal's address.
    const std::string devices = dir + "/site.devinfo";
    {
        CDeviceList list;
        DeviceInfo d;
        d.deviceId = kTerminalId;
        d.deviceType = 5;
        d.ipAddress = inet_addr(kTerminal.c_str());
        d.port = 1470;
        list.AddDevice(d);
        if (SaveDeviceFile(list, devices) != 0) {
            std::fprintf(stderr, "bench_capture: cannot write %s\n", devices.c_str());
            return 1;
        }
    }

    // Both captures on the PC's interface, the same traffic let through.
    const std::string ours = dir + "/ours.pcap", theirs = dir + "/dumpcap.pcap";
    // Runs next to dumpcap in the same namespace. The ten minutes are far longer than the burst
    // takes, so the SIGINT below is meant to end the capture, not the time limit.
    test::RunningProgram capture(bed.PcNamespace(),
                                 {kBinaries + "/orvane", "--link-config",
                                  kSource + "/config/link.conf", "--devices", devices, "capture",
                                  std::to_string(kTerminalId), "--file", ours, "--minutes", "10"});
    test::RunningProgram dumpcap(bed.PcNamespace(), {"dumpcap", "-q", "-P", "-i", "eth0", "-f",
                                                     "host " + kTerminal, "-w", theirs});
    // Nothing may be sent before both programs report that they are capturing, or the later one
    // would miss the start of the burst and the two counts could not be compared.
    if (!capture.WaitForErr("Captured Packets: 0", 30s) ||
        !dumpcap.WaitForErr("Capturing on", 30s)) {
        std::fprintf(stderr, "bench_capture: a capture did not start\n%s\n%s\n",
                     capture.ErrSoFar().c_str(), dumpcap.ErrSoFar().c_str());
        return 1;
    }
    int sent = 0;
    // Entering a namespace changes only the calling thread, so a thread of its own sends the burst
    // and main stays where it was. `sent` needs no lock because it is read only after the join; it
    // stays 0 if the namespace could not be entered.
    std::thread burst([&] {
        const test::NetnsGuard in(bed.Namespace("h0"));
        if (in.Entered())
            sent = SendBurst(packets);
    });
    burst.join();
    std::this_thread::sleep_for(2s); // what is on its way arrives
    kill(capture.Pid(), SIGINT);
    kill(dumpcap.Pid(), SIGINT);
    // Both programs must have ended before their files are counted, since packets may still be
    // unwritten until then.
    const auto oursRun = capture.Finish(60s);
    dumpcap.Finish(60s);
    std::printf("burst: %d datagrams of 200 bytes sent from the terminal's namespace\n", sent);
    std::printf("captured: orvane %d packets, dumpcap %d packets\n", CountPackets(ours),
                CountPackets(theirs));
    // A bad exit status is reported next to the figures but does not change this program's own
    // exit code.
    if (oursRun.status != 0)
        std::fprintf(stderr, "orvane capture ended with %d:\n%s", oursRun.status,
                     oursRun.err.c_str());

    // Round trips: 100 echo requests each, back to back.
    std::vector<double> ourTimes;
    // The handle is opened inside the PC's namespace for the same reason as the burst's socket. If
    // it cannot be opened, the list stays empty and the figure prints as -1 with 0 replies.
    bed.InPc([&] {
        const auto echo = OpenEchoHandle();
        if (!echo)
            return;
        for (int i = 0; i < 100; ++i) {
            // Our time is taken around the whole Send call, so it includes the sender's own work;
            // iputils reports the times it measures itself.
            const auto start = Stopwatch::now();
            const EchoResult r =
                echo->Send(inet_addr(kTerminal.c_str()), 32, 2000, kPingReplyBufferSize);
            const double ms =
                std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
            // A lost request adds no time, so it shows in the number of replies and not as a 2000
            // ms outlier.
            if (r.outcome == EchoOutcome::Answered)
                ourTimes.push_back(ms);
        }
    });
    const auto iputils = test::RunInNamespace(
        bed.PcNamespace(), {"ping", "-n", "-c", "100", "-i", "0.01", "-s", "32", kTerminal});
    std::vector<double> theirTimes;
    // Matches the time on each reply line, such as "time=0.045 ms". The closing summary writes its
    // total without the equals sign and is therefore not taken for a reply.
    const std::regex time(R"(time=([\d.]+) ms)");
    for (auto it = std::sregex_iterator(iputils.out.begin(), iputils.out.end(), time);
         it != std::sregex_iterator(); ++it)
        theirTimes.push_back(std::stod((*it)[1]));
    std::printf("ping median round trip: orvane %.3f ms (%zu replies), iputils %.3f ms (%zu "
                "replies)\n",
                Median(ourTimes), ourTimes.size(), Median(theirTimes), theirTimes.size());
    test::RunCommand("rm -rf " + test::ShellQuote(dir));
    return 0;
}

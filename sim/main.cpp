// orvane-sim: plays the terminals of a site file: the UDP side (discovery, sealed block
// exchange) and the TCP command side.
//
//   orvane-sim --site SITE.json [--link-config FILE] [--host NAME] [--state-dir DIR]
//              [--ready-file FILE] [--move-addresses] [--verbose]
//   orvane-sim --site SITE.json --plan
//
// --host limits the simulator to the terminals of one host (one namespace of the test bed);
// --state-dir receives a JSON file per terminal after start and after every change;
// --ready-file is created once every socket is bound; --move-addresses lets a terminal written
// another address take it on the interface (a test bed's host namespace is the simulator's own);
// --plan prints the addresses the test bed must create, one host a line, and checks that they lie
// in the test ranges.

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <vector>

#include "core/guarded_run.h"
#include "core/ipv4_text.h"
#include "core/version.h"
#include "help/help_page.h"
#include "link/frame/link_settings.h"
#include "sim_help.h"
#include "site.h"
#include "state_file.h"
#include "tcp_responder.h"
#include "terminal_move.h"
#include "udp_responder.h"

namespace {

using namespace orvane;
using namespace orvane::sim;

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

struct Options {
    std::string site;
    std::string linkConfig;
    std::string host;
    std::string stateDir;
    std::string readyFile;
    bool plan = false;
    bool moveAddresses = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// One line for a usage error; the help is one option away.
int Usage(const std::string& problem) {
    std::string line = "orvane-sim: " + problem;
    if (line.back() != '?')
        line += '.';
    std::fprintf(stderr, "%s See 'orvane-sim --help'.\n", line.c_str());
    return 2;
}

// Empty when the options are good, else the problem.
std::string ParseOptions(int argc, char** argv, Options& o) {
    std::vector<std::string> names;
    for (const HelpOption& option : SimHelp().options)
        names.push_back(option.name);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
            return {};
        }
        if (a == "--version") {
            o.version = true;
            return {};
        }
        const bool known = std::find(names.begin(), names.end(), a) != names.end();
        if (!known) {
            std::string problem = "unknown option '" + a + "'";
            if (const std::string closest = ClosestName(a, names); !closest.empty())
                problem += "; did you mean '" + closest + "'?";
            return problem;
        }
        if (a == "--site"             ? !value(o.site)
            : a == "--link-config"    ? !value(o.linkConfig)
            : a == "--host"           ? !value(o.host)
            : a == "--state-dir"      ? !value(o.stateDir)
            : a == "--ready-file"     ? !value(o.readyFile)
            : a == "--plan"           ? (o.plan = true, false)
            : a == "--move-addresses" ? (o.moveAddresses = true, false)
            : a == "--verbose"        ? (o.verbose = true, false)
                                      : true)
            return a + " needs a value";
    }
    return o.site.empty() ? "--site SITE.json is needed" : std::string();
}

std::string MacText(const std::array<std::uint8_t, 6>& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// pc ADDRESS/PREFIX, then per host: host NAME MAC ADDRESS/PREFIX...
int PrintPlan(const Site& site) {
    const std::string pcAddress = site.pc.substr(0, site.pc.find('/'));
    const auto pc = ParseIpv4(pcAddress);
    if (!pc || !InTestRange(*pc) || site.pc.find('/') == std::string::npos) {
        std::fprintf(stderr, "orvane-sim: pc %s: expected ADDRESS/PREFIX in the test ranges\n",
                     site.pc.c_str());
        return 2;
    }
    std::printf("pc %s\n", site.pc.c_str());
    std::vector<std::string> hosts;
    for (const Terminal& t : site.terminals) {
        if (!InTestRange(t.ip)) {
            std::fprintf(stderr,
                         "orvane-sim: terminal %u: %s is outside 198.18.0.0/15 and "
                         "169.254.0.0/16\n",
                         t.deviceId, FormatIpv4(t.ip).c_str());
            return 2;
        }
        if (std::find(hosts.begin(), hosts.end(), t.host) == hosts.end())
            hosts.push_back(t.host);
    }
    for (const std::string& h : hosts) {
        std::string line;
        std::vector<std::uint32_t> done;
        for (const Terminal& t : site.terminals) {
            if (t.host != h)
                continue;
            if (line.empty())
                line = "host " + h + " " + MacText(t.mac);
            if (std::find(done.begin(), done.end(), t.ip) != done.end())
                continue;
            done.push_back(t.ip);
            line += " " + FormatIpv4(t.ip) + "/" + std::to_string(t.prefixLength);
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

int RunSimulator(int argc, char** argv) {
    Options o;
    if (const std::string problem = ParseOptions(argc, argv, o); !problem.empty())
        return Usage(problem);
    if (o.help) {
        std::fputs(HelpText(SimHelp()).c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("orvane-sim %s\n", kVersion);
        return 0;
    }
    std::string error;
    if (!InitLinkSettings(o.linkConfig, error)) {
        std::fprintf(stderr, "orvane-sim: %s\n", error.c_str());
        return 2;
    }
    Site site;
    if (!LoadSite(o.site, CurrentLinkSettings().vendorPrefix, site, error)) {
        std::fprintf(stderr, "orvane-sim: %s\n", error.c_str());
        return 2;
    }
    if (o.plan)
        return PrintPlan(site);

    std::vector<Terminal> terminals;
    for (Terminal& t : site.terminals) {
        if (o.host.empty() || t.host == o.host)
            terminals.push_back(std::move(t));
    }
    if (terminals.empty()) {
        std::fprintf(stderr, "orvane-sim: no terminal on host '%s'\n", o.host.c_str());
        return 2;
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    const StateWriter state(o.stateDir);
    for (const Terminal& t : terminals) {
        if (!state.Write(t))
            return 1;
    }
    UdpResponder udp(terminals, state, o.verbose);
    TcpResponder tcp(terminals, state, o.verbose);
    if (!udp.Open(error) || !tcp.Open(error)) {
        std::fprintf(stderr, "orvane-sim: %s\n", error.c_str());
        return 1;
    }
    // A terminal that took a record with another address, mask or port goes there.
    udp.OnRecordWritten([&](std::size_t index) {
        if (FollowWrittenRecord(terminals, index, o.moveAddresses)) {
            udp.Rebind();
            tcp.Rebind();
        }
    });
    if (!o.readyFile.empty()) {
        std::ofstream ready(o.readyFile);
        ready << "ready\n";
    }

    std::vector<pollfd> fds;
    while (!g_stop) {
        const int udpWait = udp.SendDue();
        const int tcpWait = tcp.RunTimers();
        fds.clear();
        udp.AppendPollFds(fds);
        const std::size_t udpFds = fds.size();
        tcp.AppendPollFds(fds);
        const int timeout = udpWait < 0   ? tcpWait
                            : tcpWait < 0 ? udpWait
                                          : std::min(udpWait, tcpWait);
        if (poll(fds.data(), fds.size(), timeout) < 0)
            continue; // a signal: the loop condition decides
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (i < udpFds && (fds[i].revents & POLLIN))
                udp.OnReadable(fds[i].fd);
            else if (i >= udpFds && fds[i].revents != 0)
                tcp.OnEvents(fds[i]);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The responders keep a fault in one exchange to that exchange; what escapes elsewhere
    // ends the simulator with one line rather than an abort.
    int status = 1;
    if (const auto failure =
            CatchInternalError("the simulator", [&] { status = RunSimulator(argc, argv); })) {
        std::fprintf(stderr, "orvane-sim: %s\n", failure->c_str());
        return 1;
    }
    return status;
}

/*
 * Runs the host preflight and turns each finding into a verdict with a detail and, where useful,
 * advice. The adapter check comes first because it fills in the local address that the capture and
 * UDP port checks then use. Capture, raw ICMP and the UDP port are probed by opening the real
 * thing, while the route right and the firewall are judged from text gathered here and passed to
 * JudgeRouteRight and JudgeFirewall. A failed check does not stop the ones after it.
 */
#include "doctor/host_checks.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "core/fd.h"
#include "core/format_text.h"
#include "core/host_rights.h"
#include "core/ipv4_text.h"
#include "core/run_program.h"
#include "doctor/firewall_rules.h"
#include "doctor/proc_texts.h"
#include "link/capture/capture_library.h"
#include "link/frame/link_settings.h"
#include "link/host/adapter_readiness.h"
#include "link/host/link_context.h"
#include "link/udp/udp_transport.h"

namespace orvane {
namespace {

// A file that cannot be opened gives an empty string rather than an error, so callers see
// unreadable and empty alike. Reading to the end of the stream also suits /proc files, whose
// reported size is 0.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Searching backwards from position 0 can only match at the start, which makes this a prefix test.
// The trailing dot keeps the second octet whole.
bool IsLinkLocal(const std::string& address) {
    return address.rfind("169.254.", 0) == 0;
}

// Besides the result, this hands back in `chosen` the address the later checks work on. When the
// listing fails it is left as passed in, empty from RunHostChecks, and CheckCapture then points
// back to this check. An address given by the user is stored even if no adapter carries it.
CheckResult CheckAdapters(const DoctorOptions& options, std::string& chosen) {
    CheckResult r{"adapters", Verdict::Pass, {}, {}};
    std::vector<Adapter> adapters;
    if (EnumerateAdapters(adapters) != 0) {
        r.verdict = Verdict::Fail;
        r.detail = "the local adapters could not be listed";
        r.advice = "check that the network is up";
        return r;
    }
    const std::vector<std::string> entries = InterfaceAddresses(adapters);
    std::string list;
    for (const Adapter& a : adapters) {
        for (const std::uint32_t ip : a.ipv4)
            list += (list.empty() ? "" : ", ") + a.name + " " + FormatIpv4(ip);
    }
    // Whether a search can run on each adapter of the interface choice.
    std::string search;
    for (const Adapter& a : adapters) {
        // Only the first address of an adapter is looked up among the interface choices, so an
        // adapter appears at most once in the search part, while the list built above shows each
        // of its addresses.
        const std::string address = FormatIpv4(a.ipv4.front());
        if (std::find(entries.begin(), entries.end(), address) == entries.end())
            continue;
        const std::string problem = AdapterSearchProblem(a);
        search += (search.empty() ? "; search: " : ", ") + a.name + " " + address +
                  (problem.empty() ? " can search" : " cannot search (" + problem + ")");
    }
    list += search;
    if (options.localAddress == "all") {
        // Even with all adapters chosen, the capture and port checks need a single address to open
        // something on, so the automatic choice supplies it.
        chosen = ChooseLocalAddress(entries);
        r.detail = "all adapters chosen; adapters: " + list;
        if (entries.empty()) {
            r.verdict = Verdict::Fail;
            r.detail = "no adapter carries an IPv4 address other than 127.0.0.1";
            r.advice = "connect the PC to the terminals' network and give it an IPv4 address";
        }
        return r;
    }
    if (!options.localAddress.empty()) {
        chosen = options.localAddress;
        // The comparison is between texts, so a given address matches only in the exact form
        // FormatIpv4 writes.
        const bool present = std::any_of(adapters.begin(), adapters.end(), [&](const Adapter& a) {
            return std::any_of(a.ipv4.begin(), a.ipv4.end(),
                               [&](std::uint32_t ip) { return FormatIpv4(ip) == chosen; });
        });
        r.detail = chosen + " " + options.localSource + "; adapters: " + list;
        if (!present) {
            r.verdict = Verdict::Fail;
            r.detail = chosen + " " + options.localSource + " is on no adapter; adapters: " + list;
            r.advice = "pick an address of this PC (orvane interfaces)";
        }
        return r;
    }
    chosen = ChooseLocalAddress(entries);
    if (chosen.empty()) {
        r.verdict = Verdict::Fail;
        r.detail = "no adapter carries an IPv4 address other than 127.0.0.1";
        r.advice = "connect the PC to the terminals' network and give it an IPv4 address";
        return r;
    }
    if (IsLinkLocal(chosen)) {
        r.verdict = Verdict::Warn;
        r.detail = chosen + " chosen: only link-local addresses; adapters: " + list;
        r.advice = "terminals with a fixed address outside 169.254.0.0/16 need an address of "
                   "their subnet on this PC";
        return r;
    }
    r.detail =
        chosen + " chosen: the first adapter address that is not link-local; adapters: " + list;
    // Advice can accompany a pass, so a reader of the results must go by the verdict and not by
    // whether advice is present.
    if (entries.size() > 1)
        r.advice = "another adapter faces the terminals? pass its address with --local";
    return r;
}

// The settings are loaded only to learn whether the file is valid; the loaded values are dropped
// here.
CheckResult CheckLinkSettings(const DoctorOptions& options) {
    CheckResult r{"link settings", Verdict::Pass, {}, {}};
    const std::filesystem::path file = LocateLinkSettings(options.linkConfig, ProgramDirectory());
    std::string error;
    if (!LoadLinkSettingsFile(file, error)) {
        r.verdict = Verdict::Fail;
        r.detail = error;
        r.advice = "give a valid settings file with --link-config or $ORVANE_LINK_CONFIG";
        return r;
    }
    r.detail = file.string() + " is valid";
    return r;
}

// Library, address, adapter and handle are tried in that order, and the first that fails ends the
// check. A missing library is therefore reported even when there is no local address either.
CheckResult CheckCapture(const std::string& local) {
    CheckResult r{"capture", Verdict::Pass, {}, {}};
    CaptureLibrary library;
    if (library.Load() != 0) {
        r.verdict = Verdict::Fail;
        r.detail = "the packet-capture library (libpcap) is not installed or incomplete";
        r.advice = "install libpcap0.8; the ARP search, detection and packet capture need it";
        return r;
    }
    if (local.empty() || !ParseIpv4(local)) {
        r.verdict = Verdict::Fail;
        r.detail = "the library loaded, but no local address to capture on";
        r.advice = "see the adapters check";
        return r;
    }
    const CaptureFunctions& fn = library.Functions();
    CaptureAdapter adapter;
    std::string error;
    if (FindCaptureAdapter(fn, local, adapter, error) != 0) {
        r.verdict = Verdict::Fail;
        // An empty error text means the adapters were listed but none matched; otherwise the
        // listing itself failed.
        r.detail = error.empty() ? "no capture adapter carries " + local
                                 : "the capture adapters could not be listed: " + error;
        return r;
    }
    bool denied = false;
    // The handle is declared after `library` and so is destroyed before it, which matters because
    // it was opened through that library's functions.
    const PcapHandle handle = OpenCapture(fn, adapter.name, error, {}, &denied);
    if (!handle) {
        r.verdict = Verdict::Fail;
        r.detail = "cannot capture on " + adapter.name + ": " + error;
        // The hint about the right appears on a reported denial or when the process lacks it. If
        // neither holds, the cause lies elsewhere and the error text stands without advice.
        if (denied || !ProcessHasRight(HostRight::NetRaw))
            r.advice = MissingRightHint(HostRight::NetRaw);
        return r;
    }
    r.detail = "capture opened on " + adapter.name;
    return r;
}

CheckResult CheckIcmp() {
    // Whether getgroups includes the effective group is left open by POSIX, so that group is put
    // in first. A duplicate does no harm, as the list is only searched.
    std::vector<std::uint32_t> groups{static_cast<std::uint32_t>(getegid())};
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> extra(static_cast<std::size_t>(count));
        // A failing second call returns -1, the loop then adds nothing, and the effective group
        // alone is judged.
        const int got = getgroups(count, extra.data());
        for (int i = 0; i < got; ++i)
            groups.push_back(static_cast<std::uint32_t>(extra[static_cast<std::size_t>(i)]));
    }
    // No packet is sent: being able to open the socket is the whole answer. It matters to
    // JudgeIcmp only if no group lies in the range.
    const Fd raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    return JudgeIcmp(ReadText("/proc/sys/net/ipv4/ping_group_range"), groups, raw.Valid());
}

// The processes holding one of the socket `inodes`, as "name (pid N)"; empty when /proc does
// not tell (other users' descriptors are closed to us). Processes come and go while /proc is
// read: the folders are walked with error codes only (a range-for would throw from its
// increment when a process ends under it).
std::string SocketHolders(const std::vector<std::uint64_t>& inodes) {
    namespace fs = std::filesystem;
    std::string holders;
    std::error_code ec;
    for (fs::directory_iterator process("/proc", ec), end; !ec && process != end;
         process.increment(ec)) {
        // Only folders with all-digit names are processes; others, such as /proc/net, are passed
        // over.
        const std::string pid = process->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code fdError;
        // A descriptor folder we may not read sets fdError, which skips this process without
        // ending the outer walk.
        for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end;
             fd.increment(fdError)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(fd->path(), linkError);
            if (linkError)
                continue;
            // A socket descriptor links to a text such as "socket:[48213]", so inode 48213 is
            // matched by building the same text.
            const bool match = std::any_of(inodes.begin(), inodes.end(), [&](std::uint64_t i) {
                return target == "socket:[" + std::to_string(i) + "]";
            });
            if (!match)
                continue;
            std::string name = ReadText("/proc/" + pid + "/comm");
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            holders += (holders.empty() ? "" : ", ") + name + " (pid " + pid + ")";
            // One match is enough to name the process, so it is listed once however many of the
            // sockets it holds. Only the descriptor loop ends; another process sharing the socket
            // is still found.
            break;
        }
    }
    return holders;
}

CheckResult CheckUdpPort(const std::string& local) {
    CheckResult r{"udp port", Verdict::Pass, {}, {}};
    const std::string portText = "UDP port " + std::to_string(kTerminalUdpPort);
    UdpSocket socket;
    if (OpenUdpSocket(local, kTerminalUdpPort, socket) == 0) {
        r.detail = portText + " can be bound";
        return r;
    }
    // /proc is consulted only once the bind has failed. The holders can stay unknown, and the
    // detail then leaves them out.
    r.verdict = Verdict::Fail;
    const std::string holders =
        SocketHolders(UdpPortInodes(ReadText("/proc/net/udp"), kTerminalUdpPort));
    r.detail =
        portText + " cannot be bound" + (holders.empty() ? std::string() : ": held by " + holders);
    r.advice = "close the program holding it (another copy of this tool?)";
    return r;
}

// The nft program, when installed.
std::string FindNft() {
    // The system folders are tried after those of PATH, because an ordinary user's PATH often
    // lacks the sbin folders where nft is installed.
    std::string path = "/usr/sbin:/sbin:/usr/bin:/bin";
    if (const char* env = std::getenv("PATH"))
        path = std::string(env) + ":" + path;
    std::size_t at = 0;
    // The `<=` lets the last folder, which has no colon after it, go through the loop too; `at`
    // then becomes size + 1 and ends it.
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find(':', at), path.size());
        const std::string dir = path.substr(at, end - at);
        at = end + 1;
        // Empty and relative entries are skipped, since they would make the program that gets run
        // depend on the current folder.
        if (dir.empty() || dir.front() != '/')
            continue;
        const std::string candidate = dir + "/nft";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// No nft and an empty rule set both pass, with a detail saying so. Rules that exist but cannot be
// read only warn, because nothing is known about them either way.
CheckResult CheckFirewall() {
    CheckResult r{"firewall", Verdict::Pass, {}, {}};
    const std::string nft = FindNft();
    if (nft.empty()) {
        r.detail = "nft not installed: no nftables rules read";
        return r;
    }
    const ProgramResult run = RunProgram(nft, {"-j", "list", "ruleset"}, kFirewallReadTimeout);
    // The timeout is tested before the general failure below, which would otherwise swallow it and
    // lose the more exact detail.
    if (run.end == ProgramEnd::TimedOut) {
        r.verdict = Verdict::Warn;
        r.detail = FormatText("nft did not answer within %lld seconds: no nftables rules read",
                              static_cast<long long>(kFirewallReadTimeout.count()));
        r.advice = "run nft -j list ruleset by hand and look for drops of UDP 51210";
        return r;
    }
    if (run.end != ProgramEnd::Exited || run.exitStatus != 0) {
        r.verdict = Verdict::Warn;
        r.detail = "the nftables rules could not be read";
        r.advice = ProcessHasRight(HostRight::NetAdmin)
                       ? "run nft -j list ruleset by hand and look for drops of UDP 51210"
                       : "reading them " + MissingRightHint(HostRight::NetAdmin);
        return r;
    }
    const std::string& json = run.output;
    // Blank output is settled here, so JudgeFirewall gets only a text with some content to parse.
    if (json.find_first_not_of(" \t\r\n") == std::string::npos) {
        r.detail = "no nftables rules";
        return r;
    }
    return JudgeFirewall(json, kTerminalUdpPort);
}

} // namespace

std::string_view VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "pass";
    case Verdict::Warn:
        return "warn";
    case Verdict::Fail:
        return "fail";
    }
    // Reached only by a value outside the enumerators, which is shown as the worst verdict.
    return "fail";
}

std::vector<CheckResult> RunHostChecks(const DoctorOptions& options) {
    std::vector<CheckResult> checks;
    // Filled by CheckAdapters and read by CheckCapture and CheckUdpPort, so that call has to stay
    // ahead of the other two.
    std::string local;
    checks.push_back(CheckAdapters(options, local));
    checks.push_back(CheckLinkSettings(options));
    checks.push_back(CheckCapture(local));
    checks.push_back(CheckIcmp());
    const std::string status = ReadText("/proc/self/status");
    checks.push_back(JudgeRouteRight(status));
    checks.push_back(CheckUdpPort(local));
    checks.push_back(CheckFirewall());
    return checks;
}

// An empty list passes, as all_of holds for no elements.
bool ChecksPassed(const std::vector<CheckResult>& checks, bool strict) {
    return std::all_of(checks.begin(), checks.end(), [strict](const CheckResult& c) {
        return c.verdict == Verdict::Pass || (c.verdict == Verdict::Warn && !strict);
    });
}

} // namespace orvane

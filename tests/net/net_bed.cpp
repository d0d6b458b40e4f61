/*
 * Runs the outside tools the network tests lean on: the testbed script, ip and tshark, and turns
 * their failures into test failures. A capture is a forked tshark writing to a temporary file,
 * which a second tshark later turns into text that is parsed here into datagrams or TCP streams.
 * Both ways of reading go through Finish first, which ends the child and clears pid_, so a capture
 * yields its frames once and a second call returns an empty list. The destructors undo what the
 * constructors set up, also when a test stops halfway.
 */
#include "net_bed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/if_packet.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/frame/link_settings.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Without the variable, paths are relative to the working directory, so the tests must then be run
// from the top of the source tree.
std::string SourceDir() {
    const char* dir = std::getenv("ORVANE_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string TestbedScript() {
    return SourceDir() + "/scripts/testbed";
}

// The end marker of a capture: a frame of the local experimental EtherType, sent by the capture
// itself on the port it watches. Frames go through the capture in order, so once the marker is in
// the file, everything the port carried before it is too.
constexpr std::uint16_t kMarkerType = 0x88B5;
// The first is a capture filter, the second a display filter; the two languages differ, but both
// must name the same type as kMarkerType.
constexpr const char* kMarkerFilter = "ether proto 0x88b5";
constexpr const char* kNoMarker = "not eth.type == 0x88b5";
// Generous: only a capture that has stopped working takes this long.
constexpr auto kCaptureLimit = std::chrono::seconds(60);

// Sends `token` in one marker frame out of `interface` of namespace `ns`, to a locally
// administered unicast address: it ends at the port's peer, which drops it.
bool SendMarker(const std::string& ns, const std::string& interface, const std::string& token) {
    // Must come before the socket and the index lookup, because both belong to the network
    // namespace the thread is in at that moment.
    const NetnsGuard inside(ns);
    if (!inside.Entered())
        return false;
    // Protocol 0 makes this a send-only socket: no frames are queued on it.
    const Fd sock(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0));
    const unsigned index = if_nametoindex(interface.c_str());
    if (!sock.Valid() || index == 0)
        return false;
    // Destination, source and EtherType, 14 bytes in all, with the type's high byte first as on
    // the wire.
    std::vector<std::uint8_t> frame = {0x02,
                                       0x00,
                                       0x5E,
                                       0x00,
                                       0x00,
                                       0x01,
                                       0x02,
                                       0x00,
                                       0x5E,
                                       0x00,
                                       0x00,
                                       0x02,
                                       kMarkerType >> 8,
                                       kMarkerType & 0xFF};
    frame.insert(frame.end(), token.begin(), token.end());
    // 60 bytes is the shortest Ethernet frame without its checksum. The zeros go after the token,
    // so it stays in one piece for the search in the file.
    frame.resize(std::max<std::size_t>(frame.size(), 60), 0);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);
    return ::sendto(sock.Get(), frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(frame.size());
}

} // namespace

std::string TestLinkConfig() {
    return SourceDir() + "/tests/net/link-test.conf";
}

void UseTestLinkSettings() {
    // A static local is initialised once per process, so later calls reuse the result. The error
    // text appears with the first call, but the assertion below fails in every test that calls
    // this after a failed load.
    static const bool installed = [] {
        std::string error;
        const bool ok = InitLinkSettings(TestLinkConfig(), error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    ASSERT_TRUE(installed);
}

TestBed::TestBed(const std::string& siteJson)
    : Bed(siteJson, BedOptions{.testbed = TestbedScript(),
                               .linkConfig = TestLinkConfig(),
                               .name = UniqueBedName(),
                               .siteFile = {},
                               .downFailed = [](const std::string& name, const std::string& what) {
                                   ADD_FAILURE() << "bed " << name << ": " << what;
                               }}) {}

// An empty optional means no bed directory or no text in the file; text that is not valid JSON
// makes parse throw instead.
std::optional<nlohmann::json> TestBed::State(std::uint32_t deviceId) const {
    const std::string dir = Dir();
    if (dir.empty())
        return std::nullopt;
    const std::string text = ReadFile(dir + "/state/" + std::to_string(deviceId) + ".json");
    if (text.empty())
        return std::nullopt;
    return nlohmann::json::parse(text);
}

// ns_ is built from bed_, so bed_ must stay declared before it in the class. A failure here does
// not stop the test by itself; Created() tells it.
BareNamespace::BareNamespace() : bed_(UniqueBedName()), ns_("ovtb-" + bed_ + "-rt") {
    std::string output;
    created_ = RunCommand("ip netns add " + ns_, &output) == 0;
    if (!created_)
        ADD_FAILURE() << "ip netns add " << ns_ << ": " << output;
}

BareNamespace::~BareNamespace() {
    std::string output;
    // The script takes the bed's name, not the namespace's, and is run even if the namespace could
    // not be created.
    if (RunCommand(TestbedScript() + " down " + bed_, &output) != 0)
        ADD_FAILURE() << "testbed down " << bed_ << ": " << output;
}

bool BareNamespace::Ip(const std::string& args) const {
    std::string output;
    const bool ok = RunCommand("ip -n " + ns_ + " " + args, &output) == 0;
    if (!ok)
        ADD_FAILURE() << "ip " << args << ": " << output;
    return ok;
}

// Unlike Ip, this ignores the exit status: a failing command adds no test failure, and the caller
// judges the text.
std::string BareNamespace::IpOutput(const std::string& args) const {
    std::string output;
    RunCommand("ip -n " + ns_ + " " + args, &output);
    return output;
}

Capture::Capture(const std::string& ns, const std::string& interface, const std::string& filter)
    : ns_(ns), interface_(interface) {
    const std::string base =
        (fs::temp_directory_path() / ("orvane-capture-" + UniqueBedName())).string();
    file_ = base + ".pcap";
    log_ = base + ".log";
    // Both paths are set before the fork, so that parent and child agree on them.
    pid_ = fork();
    if (pid_ == 0) {
        const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) {
            // The copies made by dup2 do not inherit close-on-exec, so they survive the exec while
            // the original descriptor is closed.
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        // The marker has to pass the caller's filter too, or Finish would wait for it until the
        // time limit.
        const std::string withMarker = "(" + filter + ") or " + kMarkerFilter;
        execlp("ip", "ip", "netns", "exec", ns.c_str(), "tshark", "-i", interface.c_str(), "-f",
               withMarker.c_str(), "-w", file_.c_str(), static_cast<char*>(nullptr));
        // Reached when exec fails. _exit skips the exit handlers and stream buffers copied from
        // the test process.
        _exit(127);
    }
    if (pid_ < 0)
        return;
    // tshark names the file on its error stream once the capture is open and writing; its
    // earlier "Capturing on" line can come before the first packet would be seen.
    WaitUntil(
        [this] {
            started_ = ReadFile(log_).find("File: ") != std::string::npos;
            // A child that died early is reaped here and forgotten, so no later signal goes to a
            // reused process id. Returning true ends the wait at once, with started_ still false.
            if (!started_ && waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            return started_;
        },
        kCaptureLimit);
}

Capture::~Capture() {
    if (pid_ > 0) {
        // Runs when Finish has not. Waiting for the child comes before the removal, so tshark
        // cannot still be writing the files.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove(file_, ec);
    fs::remove(log_, ec);
}

bool Capture::Finish() {
    if (pid_ <= 0)
        return false;
    // The last frames have reached the file once the marker sent after them has.
    const std::string token = "end of capture " + UniqueBedName();
    // The token is unique, so the marker of another capture on the same port does not match. If it
    // never arrives the test fails, but the capture is still ended and what it holds is returned.
    const bool marked =
        SendMarker(ns_, interface_, token) &&
        WaitUntil([&] { return ReadFile(file_).find(token) != std::string::npos; }, kCaptureLimit);
    if (!marked)
        ADD_FAILURE() << "capture on " << interface_ << ": its end marker did not reach the file";
    // SIGINT lets tshark close the file properly, and the wait ensures that this is done before
    // anyone reads it.
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return true;
}

std::vector<WireDatagram> Capture::Stop() {
    std::vector<WireDatagram> seen;
    if (!Finish())
        return seen;
    std::string out;
    RunCommand("tshark -r " + ShellQuote(file_) + " -Y " + ShellQuote(kNoMarker) +
                   " -T fields -E separator=/t -e ip.src -e ip.dst -e udp.payload",
               &out, false);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        WireDatagram d;
        std::string hex;
        // Extraction skips tabs as white space, so a frame with an empty column gives fewer than
        // three words and is left out, as a TCP segment is for lack of a UDP payload.
        if (fields >> d.source >> d.destination >> hex) {
            d.payload = FromHex(hex);
            seen.push_back(std::move(d));
        }
    }
    return seen;
}

std::vector<WireStream> Capture::StopTcp() {
    std::vector<WireStream> streams;
    if (!Finish())
        return streams;
    // One line per segment; relative sequence numbers start at 1 after the SYN.
    std::string out;
    RunCommand("tshark -r " + ShellQuote(file_) + " -Y " + ShellQuote(kNoMarker) +
                   " -o tcp.relative_sequence_numbers:TRUE -T fields -E separator=/t"
                   " -e tcp.stream -e ip.src -e tcp.srcport -e ip.dst -e tcp.dstport"
                   " -e tcp.flags.syn -e tcp.flags.ack -e tcp.seq -e tcp.payload",
               &out, false);
    struct Segments {
        // Keyed by sequence number, which sorts segments that arrived out of order.
        std::map<std::uint64_t, std::vector<std::uint8_t>> fromClient, fromServer;
    };
    std::map<int, Segments> segments;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, '\t');)
            f.push_back(v);
        if (f.size() < 8)
            continue;
        const int id = std::stoi(f[0]);
        const std::string from = f[1] + ":" + f[2];
        const std::string to = f[3] + ":" + f[4];
        // tshark numbers TCP streams from 0 as they first appear, so the number serves as the
        // index into the result.
        if (static_cast<std::size_t>(id) >= streams.size())
            streams.resize(id + 1);
        WireStream& s = streams[id];
        // tshark prints a set flag as 1 or as True, so both are accepted.
        const bool syn = f[5] == "1" || f[5] == "True";
        const bool ack = f[6] == "1" || f[6] == "True";
        // SYN without ACK comes from the side that opens the connection; the answer carries both
        // flags.
        if (syn && !ack) {
            s.client = from;
            s.server = to;
        }
        // getline gives no item for an empty last column, so a segment without payload splits into
        // 8 items, not 9.
        if (f.size() < 9 || f[8].empty())
            continue;
        // The side is told by comparing with s.client, so the opening SYN must have been captured
        // before any payload.
        auto& side = from == s.client ? segments[id].fromClient : segments[id].fromServer;
        side.emplace(std::stoull(f[7]), FromHex(f[8]));
    }
    // Segments in sequence order; a retransmitted one adds only what is new.
    auto join = [](const std::map<std::uint64_t, std::vector<std::uint8_t>>& parts,
                   std::vector<std::uint8_t>& bytes, bool& complete) {
        // next is the first sequence number not yet joined. Segments at 1 and 51 of 100 bytes each
        // move it to 101 and then 151, the second adding only its last 50 bytes. One at 201 would
        // then leave a gap: joining stops there, keeping the 150 bytes before it.
        std::uint64_t next = 1;
        for (const auto& [seq, data] : parts) {
            if (seq > next) {
                complete = false;
                return;
            }
            const std::uint64_t skip = next - seq;
            if (skip < data.size())
                bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(skip),
                             data.end());
            // The maximum keeps next from moving back after a segment that lies wholly within what
            // was joined.
            next = std::max(next, seq + data.size());
        }
    };
    for (auto& [id, parts] : segments) {
        // Both directions share one flag, so a gap in either marks the stream incomplete.
        join(parts.fromClient, streams[id].fromClient, streams[id].complete);
        join(parts.fromServer, streams[id].fromServer, streams[id].complete);
    }
    return streams;
}

} // namespace orvane::test

#include "net_bed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "link/frame/link_settings.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

std::string SourceDir() {
    const char* dir = std::getenv("ORVANE_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string TestbedScript() {
    return SourceDir() + "/scripts/testbed";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::string TestLinkConfig() {
    return SourceDir() + "/tests/net/link-test.conf";
}

void UseTestLinkSettings() {
    static const bool installed = [] {
        std::string error;
        const bool ok = InitLinkSettings(TestLinkConfig(), error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    ASSERT_TRUE(installed);
}

int RunCommand(const std::string& command, std::string* output, bool withErrors) {
    struct PipeCloser {
        int* status;
        void operator()(FILE* f) const { *status = pclose(f); }
    };
    int status = -1;
    {
        std::unique_ptr<FILE, PipeCloser> pipe(
            popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r"),
            PipeCloser{&status});
        if (!pipe)
            return -1;
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
            if (output)
                output->append(buffer, n);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

ProgramRun RunInNamespace(const std::string& ns, const std::vector<std::string>& argv) {
    std::string command = "ip netns exec " + ShellQuote(ns);
    for (const auto& arg : argv)
        command += " " + ShellQuote(arg);
    const std::string errors =
        (fs::temp_directory_path() / ("orvane-stderr-" + UniqueBedName() + ".txt")).string();
    ProgramRun run;
    run.status = RunCommand("{ " + command + " 2>" + ShellQuote(errors) + "; }", &run.out, false);
    run.err = ReadFile(errors);
    std::error_code ignored;
    fs::remove(errors, ignored);
    return run;
}

std::string UniqueBedName() {
    static std::atomic<int> counter{0};
    return "u" + std::to_string(getpid()) + "x" + std::to_string(counter++);
}

NetnsGuard::NetnsGuard(const std::string& ns) {
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (home_ >= 0 && target >= 0)
        entered_ = setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        close(target);
}

NetnsGuard::~NetnsGuard() {
    if (entered_ && setns(home_, CLONE_NEWNET) != 0)
        std::abort(); // the rest of the run must not go on in a foreign namespace
    if (home_ >= 0)
        close(home_);
}

TestBed::TestBed(const std::string& siteJson) : name_(UniqueBedName()) {
    siteFile_ = (fs::temp_directory_path() / ("orvane-site-" + name_ + ".json")).string();
    std::ofstream(siteFile_) << siteJson;
    std::string output;
    const int status = RunCommand(TestbedScript() + " up " + ShellQuote(siteFile_) + " --name " +
                                      name_ + " --link-config " + ShellQuote(TestLinkConfig()),
                                  &output);
    up_ = status == 0;
    if (!up_)
        error_ = "testbed up failed (" + std::to_string(status) + "): " + output;
}

bool TestBed::Reset(const std::string& address) {
    std::string output;
    if (RunCommand(TestbedScript() + " reset " + name_ + " " + ShellQuote(address), &output) == 0)
        return true;
    error_ = "testbed reset failed: " + output;
    return false;
}

TestBed::~TestBed() {
    std::string dir;
    RunCommand(TestbedScript() + " dir " + name_, &dir, false);
    while (!dir.empty() && dir.back() == '\n')
        dir.pop_back();
    std::string output;
    if (RunCommand(TestbedScript() + " down " + name_, &output) != 0)
        ADD_FAILURE() << "testbed down " << name_ << ": " << output;
    // Going down ends every simulator of the bed: none still names the bed's folder.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string cmdline = ReadFile(entry.path().string() + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find("orvane-sim") != std::string::npos &&
            cmdline.find(dir + "/") != std::string::npos)
            ADD_FAILURE() << "still running after testbed down: " << cmdline;
    }
    std::error_code ignored;
    fs::remove(siteFile_, ignored);
}

std::string TestBed::Dir() const {
    std::string dir;
    if (RunCommand(TestbedScript() + " dir " + name_, &dir) != 0)
        return "";
    while (!dir.empty() && dir.back() == '\n')
        dir.pop_back();
    return dir;
}

std::optional<nlohmann::json> TestBed::State(std::uint32_t deviceId) const {
    const std::string dir = Dir();
    if (dir.empty())
        return std::nullopt;
    const std::string text = ReadFile(dir + "/state/" + std::to_string(deviceId) + ".json");
    if (text.empty())
        return std::nullopt;
    return nlohmann::json::parse(text);
}

BareNamespace::BareNamespace() : bed_(UniqueBedName()), ns_("ovtb-" + bed_ + "-rt") {
    std::string output;
    created_ = RunCommand("ip netns add " + ns_, &output) == 0;
    if (!created_)
        ADD_FAILURE() << "ip netns add " << ns_ << ": " << output;
}

BareNamespace::~BareNamespace() {
    std::string output;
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

std::string BareNamespace::IpOutput(const std::string& args) const {
    std::string output;
    RunCommand("ip -n " + ns_ + " " + args, &output);
    return output;
}

Capture::Capture(const std::string& ns, const std::string& interface, const std::string& filter) {
    const std::string base =
        (fs::temp_directory_path() / ("orvane-capture-" + UniqueBedName())).string();
    file_ = base + ".pcap";
    log_ = base + ".log";
    pid_ = fork();
    if (pid_ == 0) {
        const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        execlp("ip", "ip", "netns", "exec", ns.c_str(), "tshark", "-i", interface.c_str(), "-f",
               filter.c_str(), "-w", file_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0)
        return;
    // tshark names the file on its error stream once the capture is open and writing; its
    // earlier "Capturing on" line can come before the first packet would be seen.
    for (int i = 0; i < 200 && !started_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        started_ = ReadFile(log_).find("File: ") != std::string::npos;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
    }
}

Capture::~Capture() {
    if (pid_ > 0) {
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last frames reach the file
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
    RunCommand("tshark -r " + ShellQuote(file_) +
                   " -T fields -E separator=/t -e ip.src -e ip.dst -e udp.payload",
               &out, false);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        WireDatagram d;
        std::string hex;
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
    RunCommand("tshark -r " + ShellQuote(file_) +
                   " -o tcp.relative_sequence_numbers:TRUE -T fields -E separator=/t"
                   " -e tcp.stream -e ip.src -e tcp.srcport -e ip.dst -e tcp.dstport"
                   " -e tcp.flags.syn -e tcp.flags.ack -e tcp.seq -e tcp.payload",
               &out, false);
    struct Segments {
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
        if (static_cast<std::size_t>(id) >= streams.size())
            streams.resize(id + 1);
        WireStream& s = streams[id];
        const bool syn = f[5] == "1" || f[5] == "True";
        const bool ack = f[6] == "1" || f[6] == "True";
        if (syn && !ack) {
            s.client = from;
            s.server = to;
        }
        if (f.size() < 9 || f[8].empty())
            continue;
        auto& side = from == s.client ? segments[id].fromClient : segments[id].fromServer;
        side.emplace(std::stoull(f[7]), FromHex(f[8]));
    }
    // Segments in sequence order; a retransmitted one adds only what is new.
    auto join = [](const std::map<std::uint64_t, std::vector<std::uint8_t>>& parts,
                   std::vector<std::uint8_t>& bytes, bool& complete) {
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
            next = std::max(next, seq + data.size());
        }
    };
    for (auto& [id, parts] : segments) {
        join(parts.fromClient, streams[id].fromClient, streams[id].complete);
        join(parts.fromServer, streams[id].fromServer, streams[id].complete);
    }
    return streams;
}

std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return static_cast<std::uint16_t>(b.at(offset) | (b.at(offset + 1) << 8));
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return Le16(b, offset) | (static_cast<std::uint32_t>(Le16(b, offset + 2)) << 16);
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace orvane::test

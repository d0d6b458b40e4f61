/*
 * Brings up a network test bed by running an external script, runs programs inside its network
 * namespaces and takes it down again. Shell work goes through one command runner that gathers
 * output and exit status, while long-running programs are forked directly and write to temporary
 * files that can be read while they run. Waiting is done by one polling helper with a time bound.
 * A bed's name ties together its site file, its namespaces and the script calls, so it is settled
 * before the script first runs. Destructors undo what was set up: they kill the program, return
 * the thread to its namespace and take the bed down.
 */
#include "bed_core.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

std::string WithoutTrailingNewlines(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The redirection is appended to the text, so in a compound command it covers only the last part
// unless the caller groups it with braces. Returns -1 when the pipe cannot be opened or the shell
// did not exit normally.
int RunCommand(const std::string& command, std::string* output, bool withErrors) {
    struct PipeCloser {
        int* status;
        void operator()(FILE* f) const { *status = pclose(f); }
    };
    // Written by the deleter through its pointer, so it holds the result only after the inner
    // scope has closed the pipe.
    int status = -1;
    {
        std::unique_ptr<FILE, PipeCloser> pipe(
            popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r"),
            PipeCloser{&status});
        if (!pipe)
            return -1;
        char buffer[4096];
        std::size_t n;
        // Reads to the end even when no output is wanted, so the command never blocks on a full
        // pipe.
        while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
            if (output)
                output->append(buffer, n);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Nothing is special to the shell inside single quotes except the quote itself, which is written
// by closing, escaping and reopening: it's becomes 'it'\''s'. An empty word becomes '' and stays
// an argument.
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

std::string UniqueBedName() {
    // The process id separates parallel runs and the counter separates names within one: process
    // 4120 gets u4120x0, then u4120x1.
    static std::atomic<int> counter{0};
    return "u" + std::to_string(getpid()) + "x" + std::to_string(counter++);
}

ProgramRun RunInNamespace(const std::string& ns, const std::vector<std::string>& argv) {
    std::string command = "ip netns exec " + ShellQuote(ns);
    for (const auto& arg : argv)
        command += " " + ShellQuote(arg);
    const std::string errors =
        (fs::temp_directory_path() / ("orvane-stderr-" + UniqueBedName() + ".txt")).string();
    ProgramRun run;
    // The braces keep the two redirections apart. Without them the 2>/dev/null that RunCommand
    // appends would come last on the same command and win, leaving the error file empty.
    run.status = RunCommand("{ " + command + " 2>" + ShellQuote(errors) + "; }", &run.out, false);
    run.err = ReadFile(errors);
    std::error_code ignored;
    fs::remove(errors, ignored);
    return run;
}

RunningProgram::RunningProgram(const std::string& ns, const std::vector<std::string>& argv) {
    const std::string base =
        (fs::temp_directory_path() / ("orvane-program-" + UniqueBedName())).string();
    outFile_ = base + ".out";
    errFile_ = base + ".err";
    // Everything the child needs is made before the fork: it only opens, duplicates and execs.
    std::vector<std::string> words = {"ip", "netns", "exec", ns};
    words.insert(words.end(), argv.begin(), argv.end());
    // These pointers lead into the strings of words, which must not change or go away before the
    // exec.
    std::vector<char*> args;
    for (auto& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || err < 0 || in < 0)
            _exit(127);
        // The duplicates do not inherit close-on-exec, so the three standard streams survive the
        // exec while the original descriptors close.
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execvp("ip", args.data());
        // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
        // copied from the parent; Finish() then reports 127.
        _exit(127);
    }
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove(outFile_, ignored);
    fs::remove(errFile_, ignored);
}

bool RunningProgram::Running() const {
    if (pid_ <= 0)
        return false;
    // WNOWAIT leaves an ended child waitable, so Finish() can still collect its status. With
    // WNOHANG the call also succeeds while the child runs, and si_pid staying 0 tells that case
    // apart.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

std::string RunningProgram::ErrSoFar() const {
    return ReadFile(errFile_);
}

std::string RunningProgram::OutSoFar() const {
    return ReadFile(outFile_);
}

bool RunningProgram::WaitForErr(const std::string& text, std::chrono::milliseconds bound) const {
    const auto printed = [&] { return ErrSoFar().find(text) != std::string::npos; };
    // Once it ended nothing more comes: one last look at what it printed.
    WaitUntil([&] { return printed() || !Running(); }, bound);
    return printed();
}

// A program ended by a signal keeps status -1, as does one killed here. The output files stay
// until destruction, but a second call returns an empty result.
ProgramRun RunningProgram::Finish(std::chrono::milliseconds bound) {
    ProgramRun run;
    if (pid_ <= 0)
        return run;
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, bound);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    // The child is reaped and its id may be reused, so the destructor must not signal it.
    pid_ = -1;
    run.out = ReadFile(outFile_);
    run.err = ReadFile(errFile_);
    if (!ended)
        run.err += "\n[killed: still running after " + std::to_string(bound.count()) + " ms]\n";
    return run;
}

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Asked before the clock is checked, so even a bound of 0 gives one attempt.
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NetnsGuard::NetnsGuard(const std::string& ns)
    : home_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const Fd target(open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC));
    if (home_.Valid() && target.Valid())
        entered_ = setns(target.Get(), CLONE_NEWNET) == 0;
}

NetnsGuard::~NetnsGuard() {
    if (entered_ && setns(home_.Get(), CLONE_NEWNET) != 0)
        std::abort(); // the rest of the run must not go on in a foreign namespace
}

Bed::Bed(const std::string& siteJson, BedOptions options) : options_(std::move(options)) {
    if (options_.name.empty())
        options_.name = UniqueBedName();
    if (options_.siteFile.empty())
        options_.siteFile =
            (fs::temp_directory_path() / ("orvane-site-" + options_.name + ".json")).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the script reads it.
    std::ofstream(options_.siteFile) << siteJson;
    std::string command =
        options_.testbed + " up " + ShellQuote(options_.siteFile) + " --name " + options_.name;
    if (!options_.linkConfig.empty())
        command += " --link-config " + ShellQuote(options_.linkConfig);
    std::string output;
    const int status = RunCommand(command, &output);
    up_ = status == 0;
    if (!up_)
        error_ = "testbed up failed (" + std::to_string(status) + "): " + output;
}

Bed::~Bed() {
    Down();
}

bool Bed::Down() {
    if (down_)
        return true;
    // Set before the work, so the destructor does not repeat an explicit call, even one that
    // failed.
    down_ = true;
    // Asked while the bed is still up, for the search below.
    const std::string dir = Dir();
    std::string output;
    bool ok = RunCommand(options_.testbed + " down " + options_.name, &output) == 0;
    if (!ok && options_.downFailed)
        options_.downFailed(options_.name, "testbed down: " + output);
    // Going down ends every simulator of the bed: none still names the bed's folder.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string cmdline = ReadFile(entry.path().string() + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        // An empty folder would reduce the search to "/" and match simulators of other beds. The
        // added slash keeps a folder ending in x1 from matching one ending in x10.
        if (!dir.empty() && cmdline.find("orvane-sim") != std::string::npos &&
            cmdline.find(dir + "/") != std::string::npos) {
            ok = false;
            if (options_.downFailed)
                options_.downFailed(options_.name, "still running after testbed down: " + cmdline);
        }
    }
    std::error_code ignored;
    fs::remove(options_.siteFile, ignored);
    return ok;
}

std::string Bed::Namespace(const std::string& part) const {
    return "ovtb-" + options_.name + "-" + part;
}

std::string Bed::Dir() const {
    std::string dir;
    if (RunCommand(options_.testbed + " dir " + options_.name, &dir, false) != 0)
        return "";
    return WithoutTrailingNewlines(dir);
}

bool Bed::WaitForwarding(std::chrono::milliseconds bound) const {
    const std::string command = "bridge -n " + ShellQuote(Namespace("br")) + " link show";
    return WaitUntil(
        [&] {
            std::string ports;
            // No listing yet counts as not ready; otherwise the loop would find no blocked port
            // and report success.
            if (RunCommand(command, &ports) != 0 || ports.empty())
                return false;
            std::istringstream lines(ports);
            for (std::string line; std::getline(lines, line);) {
                if (line.find("master br0") != std::string::npos &&
                    line.find("state forwarding") == std::string::npos)
                    return false;
            }
            return true;
        },
        bound);
}

bool Bed::Reset(const std::string& address) {
    std::string output;
    if (RunCommand(options_.testbed + " reset " + options_.name + " " + ShellQuote(address),
                   &output) == 0)
        return true;
    error_ = "testbed reset failed: " + output;
    return false;
}

bool Bed::Loss(const std::string& address, int percent) {
    std::string output;
    if (RunCommand(options_.testbed + " loss " + options_.name + " " + ShellQuote(address) + " " +
                       std::to_string(percent),
                   &output) == 0)
        return true;
    error_ = "testbed loss failed: " + output;
    return false;
}

bool Bed::InPc(const std::function<void()>& work) const {
    // Lives until after work() returns or throws, so the thread goes back either way.
    const NetnsGuard inside(PcNamespace());
    if (!inside.Entered())
        return false;
    work();
    return true;
}

} // namespace orvane::test

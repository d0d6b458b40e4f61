#pragma once
// The test bed without a test framework: bringing a site up with scripts/testbed, entering its
// PC namespace from the calling thread and leaving it, resetting a terminal, running a program
// on the PC side, and bringing the bed down again, also when the caller failed in between.
// The end-to-end tests put their GoogleTest fixtures on top of it (net_bed.h, bed_test.h); the
// 512-terminal benchmark uses it as it is.
//
// Everything sent in a bed stays in the namespaces it creates.

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/fd.h"

namespace orvane::test {

// Runs a shell command; returns its exit status and, if asked, its output (with the error
// stream unless `withErrors` is false).
int RunCommand(const std::string& command, std::string* output = nullptr, bool withErrors = true);

// The whole file as text; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The word quoted for the shell.
std::string ShellQuote(const std::string& word);

// A name no other bed of this run or of a parallel run uses.
std::string UniqueBedName();

// How a program ended and what it printed on each stream.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program (argv[0] a path) in a network namespace, its two streams kept apart.
ProgramRun RunInNamespace(const std::string& ns, const std::vector<std::string>& argv);

// A program started in a network namespace that runs while the caller waits for what it
// prints; killed when destroyed before it ended.
class RunningProgram {
public:
    RunningProgram(const std::string& ns, const std::vector<std::string>& argv);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Started and not ended yet (an ended program stays waitable until Finish()).
    bool Running() const;
    // What the program printed on its error stream so far.
    std::string ErrSoFar() const;
    // What the program printed on its output stream so far.
    std::string OutSoFar() const;
    // True once `text` is on its error stream; false when it ended or `bound` passed first.
    bool WaitForErr(const std::string& text, std::chrono::milliseconds bound) const;
    // Waits for the end; after `bound` it is killed and the status is -1.
    ProgramRun Finish(std::chrono::milliseconds bound);

private:
    pid_t pid_ = -1;
    std::string outFile_;
    std::string errFile_;
};

// Polls `ready` every 20 ms until it is true or `bound` has passed; returns its last answer.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds bound);

// Puts the calling thread into a network namespace and back into its own when destroyed.
class NetnsGuard {
public:
    explicit NetnsGuard(const std::string& ns);
    ~NetnsGuard();
    NetnsGuard(const NetnsGuard&) = delete;
    NetnsGuard& operator=(const NetnsGuard&) = delete;
    bool Entered() const { return entered_; }

private:
    Fd home_;
    bool entered_ = false;
};

struct BedOptions {
    std::string testbed;    // the scripts/testbed script
    std::string linkConfig; // the link settings of the simulators
    std::string name;       // empty: UniqueBedName()
    std::string siteFile;   // where the site is written; empty: a file in the temporary folder
    // Told when going down failed or left a simulator running (the bed's name, what happened).
    std::function<void(const std::string&, const std::string&)> downFailed;
};

// One bed: up in the constructor, down in the destructor (or by Down()), whatever happened in
// between.
class Bed {
public:
    Bed(const std::string& siteJson, BedOptions options);
    virtual ~Bed();
    Bed(const Bed&) = delete;
    Bed& operator=(const Bed&) = delete;

    bool Up() const { return up_; }
    const std::string& Error() const { return error_; }
    const std::string& Name() const { return options_.name; }
    std::string Namespace(const std::string& part) const;
    std::string PcNamespace() const { return Namespace("pc"); }
    // The bed's run folder: state files and the simulators' logs (sim-h*.log).
    std::string Dir() const;

    // Every port of the bridge forwards (the PC and each terminal host can be heard), or
    // false after `bound`.
    bool WaitForwarding(std::chrono::milliseconds bound) const;

    // Power-cycles the terminal host that carries `address`: its link goes down and up and it
    // announces itself by ARP. False (with the script's output in Error()) when that fails.
    bool Reset(const std::string& address);

    // Drops `percent` of the IPv4 packets at random both ways on the link of the terminal host
    // that carries `address` (0: none). False (with the script's output in Error()) on failure.
    bool Loss(const std::string& address, int percent);

    // Runs `work` with the calling thread in the PC namespace and comes back; false when the
    // namespace cannot be entered (`work` did not run).
    bool InPc(const std::function<void()>& work) const;

    // Removes everything of the bed; afterwards no simulator of the bed runs. False (and
    // `downFailed` told) when that failed. Going down twice does nothing the second time.
    bool Down();

private:
    BedOptions options_;
    bool up_ = false;
    bool down_ = false;
    std::string error_;
};

} // namespace orvane::test

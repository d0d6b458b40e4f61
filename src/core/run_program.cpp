/*
 * Starts a program with posix_spawn and collects its standard output through a pipe until a
 * deadline. SpawnSetup prepares the child's descriptors, signals and process group; RunProgram
 * then polls the pipe and a descriptor for the child side by side. The run is complete only when
 * the child has been reaped and the pipe has reached its end. Anything short of that kills the
 * group.
 */
#include "core/run_program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/fd.h"

extern char** environ;

namespace orvane {
namespace {

// posix_spawn's attributes and file actions, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        // Either init can fail, so each result is kept and the destructor destroys only what was
        // initialised.
        attrOk_ = posix_spawnattr_init(&attr_) == 0;
        actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (attrOk_)
            posix_spawnattr_destroy(&attr_);
        if (actionsOk_)
            posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Output into `writeEnd`, nothing in, errors away; a process group of its own, with the
    // signals a caller may block or ignore (SIGPIPE in a command line) back at their defaults.
    bool Prepare(int writeEnd) {
        if (!attrOk_ || !actionsOk_)
            return false;
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, s);
        // Each attribute below takes effect only with its flag set here. Process group 0 means a
        // new group numbered as the child's own pid, which is what lets RunProgram kill the group
        // through -child.
        return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                    POSIX_SPAWN_SETSIGDEF) == 0 &&
               posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
               posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                0) == 0 &&
               posix_spawn_file_actions_adddup2(&actions_, writeEnd, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY,
                                                0) == 0;
    }
    const posix_spawnattr_t* Attr() const { return &attr_; }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool attrOk_ = false;
    bool actionsOk_ = false;
};

// Reaps `child` without waiting; true once it has ended (its status in `status`).
bool Reaped(pid_t child, int& status) {
    // waitpid gives 0 while the child still runs, which falls through to false; only an
    // interrupted call is repeated.
    for (;;) {
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child)
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            // Reaped by someone else (SIGCHLD ignored): ended, but not known how.
            status = -1;
            return true;
        }
        return false;
    }
}

// Waits without a limit, so it is called only after SIGKILL has been sent. Without it the killed
// child would remain a zombie.
void ReapNow(pid_t child, int& status) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout) {
    using std::chrono::steady_clock;
    // Taken before the pipe and the spawn, so their time counts against the timeout too.
    const steady_clock::time_point deadline = steady_clock::now() + timeout;
    ProgramResult result;

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 makes as its
    // standard output does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);
    SpawnSetup setup;
    if (!setup.Prepare(writeEnd.Get()))
        return result;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end in a null pointer. Its other entries point into program and
    // args, which outlive the spawn call.
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), setup.Actions(), setup.Attr(), argv.data(), environ) !=
        0)
        return result;
    // While this process held a write end of its own, read would never report the end of the
    // output.
    writeEnd.Reset();
    // The child's end, to wait on beside its output; without it (an old kernel) the end is
    // looked for between short waits.
    const Fd childFd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));

    int status = 0;
    bool ended = false;
    bool outputClosed = false;
    std::uint8_t buffer[4096];
    // Either condition can come first: a program may close its output and run on, or end while
    // something it started still holds the pipe open.
    while (!(ended && outputClosed)) {
        // Rounded up, so 0.3 ms left becomes a wait of 1 ms instead of 0, which would be taken for
        // the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            break;
        // poll skips a negative descriptor and leaves its revents at 0, so a finished source no
        // longer wakes the loop.
        pollfd waits[2] = {{outputClosed ? -1 : readEnd.Get(), POLLIN, 0},
                           {ended ? -1 : childFd.Get(), POLLIN, 0}};
        // With a descriptor for the child the wait can span all the time left. Without one, 2000
        // ms left is cut to 50 ms, so that the child's end is noticed soon.
        const int wait = childFd.Valid() ? static_cast<int>(left.count())
                                         : static_cast<int>(std::min<long long>(left.count(), 50));
        const int n = poll(waits, 2, wait);
        if (n < 0 && errno != EINTR)
            break;
        // A hang-up alone also leads to a read: bytes may still be in the pipe, and only a read of
        // 0 shows that it is drained.
        if (!outputClosed && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = read(readEnd.Get(), buffer, sizeof buffer);
            if (got > 0) {
                // At the limit room is 0 and nothing is appended, but reading goes on; otherwise
                // the child would block on a full pipe.
                const std::size_t room = kProgramOutputLimit - result.output.size();
                result.output.append(reinterpret_cast<const char*>(buffer),
                                     std::min(room, static_cast<std::size_t>(got)));
            } else if (got == 0 || errno != EINTR) {
                outputClosed = true;
            }
        }
        if (!ended && (!childFd.Valid() || waits[1].revents != 0))
            ended = Reaped(child, status);
    }
    if (!(ended && outputClosed)) {
        // Out of time: the program and whatever it started go, and the caller goes on.
        kill(-child, SIGKILL);
        // A child that has already ended was reaped in the loop; the kill was then for what it
        // left running.
        if (!ended)
            ReapNow(child, status);
        result.end = ProgramEnd::TimedOut;
        return result;
    }
    // The -1 that Reaped stores for an unknown end does not pass as an exit, so it is reported as
    // Killed.
    if (WIFEXITED(status)) {
        result.end = ProgramEnd::Exited;
        result.exitStatus = WEXITSTATUS(status);
    } else {
        result.end = ProgramEnd::Killed;
    }
    return result;
}

} // namespace orvane

// Running another program with a time-out: its output and how it ended, and that a program
// which hangs, or leaves something behind holding its output, is killed with all it started
// once the time is up, so that the caller always goes on.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>

#include "core/fd.h"
#include "core/run_program.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Long enough for any shell to start on a loaded machine: the finishing cases must never run
// into it. The hanging cases wait for it in full.
constexpr auto kBound = 30s;
constexpr auto kShort = 300ms;

ProgramResult Shell(const std::string& script, std::chrono::milliseconds timeout = kBound) {
    return RunProgram("/bin/sh", {"-c", script}, timeout);
}

// True while `pid` is a process that has not ended (a zombie has ended).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

// Waits for `pid` (not a child of ours) to end; false when it is still running after `bound`.
bool Ends(pid_t pid, std::chrono::milliseconds bound) {
    const Fd process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (!process.Valid())
        return errno == ESRCH; // gone already
    pollfd wait{process.Get(), POLLIN, 0};
    return poll(&wait, 1, static_cast<int>(bound.count())) == 1;
}

TEST(RunProgram, HowItEndedAndWhatItPrinted) {
    struct Case {
        const char* script;
        ProgramEnd end;
        int exitStatus;
        const char* output;
    };
    const Case cases[] = {
        {"printf 'one\\ntwo\\n'", ProgramEnd::Exited, 0, "one\ntwo\n"},
        {"echo partial; exit 3", ProgramEnd::Exited, 3, "partial\n"},
        // Standard error is not mixed into the output.
        {"echo lost >&2; echo kept", ProgramEnd::Exited, 0, "kept\n"},
        // Standard input is empty, not the caller's: a reader ends at once.
        {"cat; echo read all", ProgramEnd::Exited, 0, "read all\n"},
        {"kill -KILL $$", ProgramEnd::Killed, -1, ""},
        // A program that closes its output early is still waited for.
        {"exec >&-; exit 4", ProgramEnd::Exited, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramResult r = Shell(c.script);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.output, c.output);
    }
}

TEST(RunProgram, TheCallersIgnoredAndBlockedSignalsAreNotPassedOn) {
    // A command line ignores SIGPIPE; a thread may block SIGTERM.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &mask), 0);
    const ProgramResult pipe = Shell("kill -PIPE $$; echo survived");
    const ProgramResult termination = Shell("kill -TERM $$; echo survived");
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(pipe.end, ProgramEnd::Killed) << pipe.output;
    EXPECT_EQ(termination.end, ProgramEnd::Killed) << termination.output;
}

TEST(RunProgram, AProgramThatCannotStart) {
    const ProgramResult r = RunProgram("/nonexistent/nft", {"-j"}, kBound);
    EXPECT_EQ(r.end, ProgramEnd::NotStarted);
    EXPECT_TRUE(r.output.empty());
}

TEST(RunProgram, OutputBeyondTheLimitIsDropped) {
    const ProgramResult r = Shell("head -c 17000000 /dev/zero; echo done >&2");
    EXPECT_EQ(r.end, ProgramEnd::Exited);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output.size(), kProgramOutputLimit);
}

TEST(RunProgram, AHangingProgramIsKilledWhenTheTimeIsUp) {
    struct Case {
        const char* script;
        const char* output; // what it printed before the time-out, after its pid line
    };
    const Case cases[] = {
        // Never answers.
        {"echo $$; exec sleep 1000", ""},
        // Answers in part, then hangs.
        {"echo $$; echo '{\"nftables\": ['; exec sleep 1000", "{\"nftables\": [\n"},
        // Closes its output and goes on: its end is waited for, not only its output's.
        {"echo $$; exec sleep 1000 >&-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramResult r = Shell(c.script, kShort);
        EXPECT_EQ(r.end, ProgramEnd::TimedOut);
        const std::size_t newline = r.output.find('\n');
        ASSERT_NE(newline, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(newline + 1), c.output);
        // Killed and reaped before RunProgram returned.
        const pid_t pid = std::stoi(r.output.substr(0, newline));
        EXPECT_FALSE(Alive(pid));
    }
}

TEST(RunProgram, WhatAHangingProgramStartedIsKilledToo) {
    // The program itself ends, but what it started keeps its output open and never ends.
    const ProgramResult r = Shell("sleep 1000 & echo $!", kShort);
    EXPECT_EQ(r.end, ProgramEnd::TimedOut);
    ASSERT_FALSE(r.output.empty());
    const pid_t left = std::stoi(r.output);
    EXPECT_TRUE(Ends(left, kBound)) << "pid " << left << " still runs";
    if (Alive(left))
        kill(left, SIGKILL);
}

} // namespace
} // namespace orvane

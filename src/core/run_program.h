#pragma once
// Running another program and reading what it prints, never for longer than a given time: a
// program that hangs (a stuck lock, a wedged kernel interface) must not hang the caller.

#include <chrono>
#include <string>
#include <vector>

namespace orvane {

enum class ProgramEnd {
    Exited,     // it ended by itself; `exitStatus` says how
    Killed,     // a signal ended it (or how it ended is not known)
    TimedOut,   // it had not ended (or not closed its output) in time, and was killed
    NotStarted, // it could not be started
};

struct ProgramResult {
    ProgramEnd end = ProgramEnd::NotStarted;
    int exitStatus = -1; // with Exited
    std::string output;  // its standard output, up to kProgramOutputLimit bytes
};

inline constexpr std::size_t kProgramOutputLimit = 16u << 20;

// Runs `program` (a path, not looked up) with `args`: standard input empty, standard output
// read into the result, standard error discarded. The program runs in a process group of its
// own; when it has not ended and closed its output after `timeout`, the whole group is killed
// (what it started too) and the result is TimedOut, with what it printed until then.
[[nodiscard]] ProgramResult RunProgram(const std::string& program,
                                       const std::vector<std::string>& args,
                                       std::chrono::milliseconds timeout);

} // namespace orvane

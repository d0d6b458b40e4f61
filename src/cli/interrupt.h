#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl-C, `timeout`, `kill`, a closed terminal, systemd) while a
// command runs. The first one marks the command interrupted and asks the running worker to
// stop, as the Stop button does; the program then saves nothing, removes the routes it added
// and exits 128 + the signal's number. A second signal of the same kind ends the program at
// once.

#include "cli/console_host.h"

namespace orvane::cli {

// Held by the program around a command: the three signals are caught while it lives.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch(); // the previous handling of the three signals returns

    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // 0, or the first of the three signals that came while a watch lived.
    static int Signal();
    // Whether the command takes the signal as its normal end (a capture or a trace that runs
    // until Ctrl-C): it is then not an interruption.
    static bool SignalEndsCommand();
};

// While it lives, the signal that the watch catches also asks `host`'s worker to stop (at
// once when the signal came before).
class StopOnInterrupt {
public:
    enum class Meaning {
        Interrupts, // the command is cut short
        Ends,       // the command's normal end ("until Ctrl-C")
    };

    // `note` is printed when the signal comes; it must outlive the object.
    explicit StopOnInterrupt(
        ConsoleHost& host,
        const char* note = "\nStopping after the current device; Ctrl-C again quits.\n",
        Meaning meaning = Meaning::Interrupts);
    ~StopOnInterrupt();

    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};

} // namespace orvane::cli

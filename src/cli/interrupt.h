#pragma once
// Ctrl-C while a worker runs asks the worker to stop, as the Stop button does. A second
// Ctrl-C ends the program at once.

#include "cli/console_host.h"

namespace orvane::cli {

class StopOnInterrupt {
public:
    // `note` is printed on the first Ctrl-C; it must outlive the object.
    explicit StopOnInterrupt(
        ConsoleHost& host,
        const char* note = "\nStopping after the current device; Ctrl-C again quits.\n");
    ~StopOnInterrupt(); // the previous handling of SIGINT returns

    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};

} // namespace orvane::cli

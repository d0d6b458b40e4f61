#pragma once
// Ctrl-C while a worker runs asks the worker to stop, as the Stop button does. A second
// Ctrl-C ends the program at once.

#include "core/console_host.h"

namespace orvane::cli {

class StopOnInterrupt {
public:
    explicit StopOnInterrupt(ConsoleHost& host);
    ~StopOnInterrupt(); // the previous handling of SIGINT returns

    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};

} // namespace orvane::cli

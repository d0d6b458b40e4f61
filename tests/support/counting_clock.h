#pragma once
// The real clock, counting the readiness waits that ran out. A test asserts with it that an
// exchange ended on what arrived (no wait ran out) or by a time-out, without putting a bound
// on how long either took.

#include <atomic>
#include <chrono>

#include "core/clock.h"

namespace orvane::test {

class CountingClock : public Clock {
public:
    bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const override {
        const bool ready = Clock::WaitReady(fd, events, timeout);
        if (!ready)
            ++timeOuts_;
        return ready;
    }

    // How many readiness waits ran out.
    int TimeOuts() const { return timeOuts_; }

private:
    mutable std::atomic<int> timeOuts_{0};
};

} // namespace orvane::test

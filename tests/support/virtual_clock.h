#pragma once
// A clock of virtual time for unit tests, so that a window of seconds ends at once.
//
// Time moves only when the code under test pauses or a readiness wait times out: a pause adds
// its duration, a wait that sees nothing adds its whole time-out. A wait still polls for real
// (at most half a second) so that a peer on another thread can answer; once `quiet` is set
// (the peer can send nothing more) it no longer waits for real at all.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <vector>

#include "core/clock.h"

namespace orvane::test {

class VirtualClock : public Clock {
public:
    VirtualClock() = default;
    explicit VirtualClock(const std::atomic<bool>& quiet) : quiet_(&quiet) {}

    TimePoint Now() const override { return TimePoint(elapsed_); }
    void Pause(std::chrono::milliseconds d) const override {
        pauses_.push_back(d);
        elapsed_ += d;
    }
    bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const override {
        using namespace std::chrono_literals;
        const bool quiet = quiet_ != nullptr && quiet_->load();
        const auto real = quiet ? 0ms : std::clamp(timeout, 0ms, 500ms);
        pollfd p{fd, events, 0};
        if (poll(&p, 1, static_cast<int>(real.count())) > 0)
            return true;
        elapsed_ += std::max(timeout, 0ms);
        ++timeOuts_;
        return false;
    }

    // Virtual time since the clock was made.
    std::chrono::milliseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_);
    }
    // Every pause, in order.
    const std::vector<std::chrono::milliseconds>& Pauses() const { return pauses_; }
    // How many readiness waits ran out.
    int TimeOuts() const { return timeOuts_; }

private:
    const std::atomic<bool>* quiet_ = nullptr;
    mutable TimePoint::duration elapsed_{};
    mutable std::vector<std::chrono::milliseconds> pauses_;
    mutable int timeOuts_ = 0;
};

} // namespace orvane::test

#pragma once
// Time and readiness waits of the link layer, behind one small seam. The real clock is the
// monotonic steady_clock and the waits are poll(); a unit test installs a clock of its own on a
// socket to end a window without waiting for it.

#include <chrono>

namespace orvane {

class LinkClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~LinkClock() = default;

    virtual TimePoint Now() const;
    // Sleeps (the 1 ms pause between chunks, the 5-second pause after a failed block write).
    virtual void Pause(std::chrono::milliseconds duration) const;
    // Waits up to `timeout` for `fd` to be ready for `events` (POLLIN, POLLOUT); true when it is.
    virtual bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const;
};

// The process-wide real clock.
const LinkClock& RealLinkClock();

// Whole seconds since `start`, rounded down. The UDP windows are counted in these: a window of
// "N or more whole seconds" ends N seconds after its start, "more than N" one second later.
long long WholeSecondsSince(const LinkClock& clock, LinkClock::TimePoint start);

// Time left until WholeSecondsSince(start) reaches `seconds` (zero when it has), in whole
// milliseconds rounded up, so a wait never ends just before the window does.
std::chrono::milliseconds TimeUntilWholeSeconds(const LinkClock& clock, LinkClock::TimePoint start,
                                                long long seconds);

} // namespace orvane

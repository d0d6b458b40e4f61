#pragma once
// Time, pauses and readiness waits behind one small seam, for every window of the system: the
// UDP windows, the TCP waits, the capture windows and the pauses between operations. The real
// clock is the monotonic steady_clock and the waits are poll(); a unit test passes a clock of
// its own to end a window without waiting for it.

#include <chrono>
#include <cstdint>

namespace orvane {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint Now() const;
    // Sleeps (the pause after a connect, between chunks, after a failed block write).
    virtual void Pause(std::chrono::milliseconds duration) const;
    // Waits up to `timeout` for `fd` to be ready for `events` (POLLIN, POLLOUT); true when it
    // is. Errors and hang-ups count as ready: the following receive or send reports them. An
    // interrupted wait goes on with what is left of it.
    virtual bool WaitReady(int fd, short events, std::chrono::milliseconds timeout) const;
};

// The process-wide real clock.
const Clock& RealClock();

// Whole seconds since `start`, rounded down. The UDP windows are counted in these: a window of
// "N or more whole seconds" ends N seconds after its start, "more than N" one second later.
long long WholeSecondsSince(const Clock& clock, Clock::TimePoint start);

// Time left until WholeSecondsSince(start) reaches `seconds` (zero when it has), in whole
// milliseconds rounded up, so a wait never ends just before the window does.
std::chrono::milliseconds TimeUntilWholeSeconds(const Clock& clock, Clock::TimePoint start,
                                                long long seconds);

// The clock's running count of whole seconds (its time rounded down). The capture windows
// compare two readings of this counter, so a window of "N or fewer" counts ends when the
// counter has moved N + 1 times: between N and N + 1 seconds after its start.
std::int64_t SecondCount(const Clock& clock);

} // namespace orvane

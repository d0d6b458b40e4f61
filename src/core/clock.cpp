/*
 * Supplies the steady clock with its sleeps and descriptor waits, and the whole-second arithmetic
 * on top of it. The free functions read time through the Clock they are given, so a derived clock
 * steers them, while the base WaitReady measures against steady_clock itself.
 */
#include "core/clock.h"

#include <cerrno>
#include <poll.h>
#include <thread>

namespace orvane {

Clock::TimePoint Clock::Now() const {
    return std::chrono::steady_clock::now();
}

void Clock::Pause(std::chrono::milliseconds duration) const {
    std::this_thread::sleep_for(duration);
}

bool Clock::WaitReady(int fd, short events, std::chrono::milliseconds timeout) const {
    // The end is fixed once, so a wait restarted after a signal does not begin its full timeout
    // again.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        // A negative timeout would make poll wait without limit, hence the clamp to 0.
        const int n = poll(&p, 1, left.count() < 0 ? 0 : static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && p.revents != 0;
    }
}

const Clock& RealClock() {
    static const Clock clock;
    return clock;
}

long long WholeSecondsSince(const Clock& clock, Clock::TimePoint start) {
    return std::chrono::floor<std::chrono::seconds>(clock.Now() - start).count();
}

std::chrono::milliseconds TimeUntilWholeSeconds(const Clock& clock, Clock::TimePoint start,
                                                long long seconds) {
    const auto left = start + std::chrono::seconds(seconds) - clock.Now();
    if (left <= Clock::TimePoint::duration::zero())
        return std::chrono::milliseconds(0);
    // With 0.4 ms left this gives 1 ms; rounding down would give 0 and wake the caller early.
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

std::int64_t SecondCount(const Clock& clock) {
    return std::chrono::floor<std::chrono::seconds>(clock.Now().time_since_epoch()).count();
}

} // namespace orvane

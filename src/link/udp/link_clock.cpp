/*
 * Supplies the link layer's monotonic time, sleeps and poll() waits, and turns elapsed time into
 * the whole-second windows the exchanges count in.
 */
#include "link/udp/link_clock.h"

#include <poll.h>
#include <thread>

namespace orvane {

LinkClock::TimePoint LinkClock::Now() const {
    return std::chrono::steady_clock::now();
}

void LinkClock::Pause(std::chrono::milliseconds duration) const {
    std::this_thread::sleep_for(duration);
}

bool LinkClock::WaitReady(int fd, short events, std::chrono::milliseconds timeout) const {
    pollfd p{fd, events, 0};
    // poll() would wait without limit on a negative timeout, so it becomes 0. POLLERR counts as
    // ready so that the caller's next socket call meets the error.
    const int ms = timeout.count() < 0 ? 0 : static_cast<int>(timeout.count());
    return poll(&p, 1, ms) > 0 && (p.revents & (events | POLLERR)) != 0;
}

const LinkClock& RealLinkClock() {
    static const LinkClock clock;
    return clock;
}

long long WholeSecondsSince(const LinkClock& clock, LinkClock::TimePoint start) {
    return std::chrono::floor<std::chrono::seconds>(clock.Now() - start).count();
}

std::chrono::milliseconds TimeUntilWholeSeconds(const LinkClock& clock, LinkClock::TimePoint start,
                                                long long seconds) {
    const auto left = start + std::chrono::seconds(seconds) - clock.Now();
    if (left <= LinkClock::TimePoint::duration::zero())
        return std::chrono::milliseconds(0);
    // With 0.4 ms left this gives 1 ms; rounding down would give 0 and make the caller spin.
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

} // namespace orvane

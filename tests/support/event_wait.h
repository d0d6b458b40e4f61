#pragma once
// Waits of the tests on an event instead of a fixed sleep. The limits are generous: only a
// broken test or a broken program reaches them, never a slow machine.

#include <cerrno>
#include <chrono>
#include <functional>
#include <poll.h>
#include <thread>

namespace orvane::test {

inline constexpr std::chrono::milliseconds kEventLimit{30000};

// Waits until `fd` reports one of `events` (POLLIN, POLLRDHUP: the peer's close or reset has
// arrived); true when it did within `limit`.
inline bool WaitForFd(int fd, short events, std::chrono::milliseconds limit = kEventLimit) {
    pollfd p{fd, events, 0};
    int n;
    do
        n = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (n < 0 && errno == EINTR);
    return n > 0;
}

// Polls `ready` every few milliseconds until it holds; true when it did within `limit`.
inline bool PollUntil(const std::function<bool()>& ready,
                      std::chrono::milliseconds limit = kEventLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace orvane::test

#pragma once
// An echo sender that answers from a script instead of the network, noting each request and
// the virtual time it was sent at.

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "troubleshoot/echo.h"

namespace orvane::test {

class FakeEcho final : public EchoSender {
public:
    struct Request {
        std::uint32_t address;
        std::uint32_t dataSize;
        std::uint32_t timeoutMs;
        std::size_t replyBufferSize;
        std::chrono::milliseconds at;
    };

    // `clock` gives the time each request is noted at; a time-out advances it by the time-out.
    FakeEcho(std::deque<EchoResult> script, const Clock& clock)
        : script_(std::move(script)), clock_(clock) {}

    EchoResult Send(std::uint32_t address, std::uint32_t dataSize, std::uint32_t timeoutMs,
                    std::size_t replyBufferSize) override {
        requests.push_back({address, dataSize, timeoutMs, replyBufferSize, Since()});
        EchoResult result{EchoOutcome::TimedOut};
        if (!script_.empty()) {
            result = script_.front();
            script_.pop_front();
        }
        // The wait the request took: its round trip, or the whole time-out (none for a
        // failure when `failuresAtOnce`, as a request that cannot be sent comes back).
        if (!(failuresAtOnce && result.outcome == EchoOutcome::Failed))
            clock_.Pause(std::chrono::milliseconds(
                result.outcome == EchoOutcome::Answered ? result.roundTripMs : timeoutMs));
        return result;
    }

    std::vector<Request> requests;
    bool failuresAtOnce = false;

private:
    std::chrono::milliseconds Since() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now() -
                                                                     Clock::TimePoint{});
    }
    std::deque<EchoResult> script_;
    const Clock& clock_;
};

// The echo handle a worker opens and closes, over a FakeEcho that the test keeps.
class ForwardingEcho final : public EchoSender {
public:
    explicit ForwardingEcho(EchoSender& target) : target_(target) {}
    EchoResult Send(std::uint32_t address, std::uint32_t dataSize, std::uint32_t timeoutMs,
                    std::size_t replyBufferSize) override {
        return target_.Send(address, dataSize, timeoutMs, replyBufferSize);
    }

private:
    EchoSender& target_;
};

inline EchoResult Reply(std::uint32_t source, std::uint32_t ms, std::uint16_t bytes = 32) {
    return {EchoOutcome::Answered, source, ms, bytes};
}
inline EchoResult Timeout() {
    return {EchoOutcome::TimedOut};
}

} // namespace orvane::test

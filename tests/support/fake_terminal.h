#pragma once
// A scripted terminal on the loopback interface for transport and command tests. It accepts
// one connection and plays its script: read so many bytes (kept for the test to decode), send
// bytes, pause, close. After the script it waits until the client closes. Every wait has a
// safety limit, so a failing test cannot hang on it.

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/fd.h"

namespace orvane::test {

using Bytes = std::vector<std::uint8_t>;

struct Step {
    enum Kind { Read, Send, Pause, Close, Reset, SendSlowly } kind;
    std::size_t count = 0; // Read: bytes to read
    Bytes bytes;           // Send, SendSlowly: bytes to send
    int ms = 0;            // Pause: how long; SendSlowly: gap between bytes
};

inline Step ReadBytes(std::size_t n) {
    return {Step::Read, n, {}, 0};
}
inline Step SendBytes(Bytes b) {
    return {Step::Send, 0, std::move(b), 0};
}
inline Step SendSlowly(Bytes b, int gapMs) {
    return {Step::SendSlowly, 0, std::move(b), gapMs};
}
inline Step PauseMs(int ms) {
    return {Step::Pause, 0, {}, ms};
}
inline Step CloseConnection() {
    return {Step::Close, 0, {}, 0};
}
inline Step ResetConnection() {
    return {Step::Reset, 0, {}, 0};
}

class FakeTerminal {
public:
    // With `accept` false it listens with a backlog of 0 and never accepts: once one
    // connection fills the queue, further connection attempts go unanswered.
    explicit FakeTerminal(std::vector<Step> script, bool accept = true)
        : script_(std::move(script)) {
        listener_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!listener_.Valid())
            throw std::runtime_error("fake terminal: no socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_.Get(), accept ? 4 : 0) != 0 ||
            ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("fake terminal: cannot listen");
        port_ = ntohs(a.sin_port);
        if (accept)
            thread_ = std::thread([this] { Run(); });
    }

    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    ~FakeTerminal() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    std::uint16_t Port() const { return port_; }

    // Waits for the script to finish (and the client to close), then returns what was read.
    Bytes Received() {
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

private:
    static constexpr int kSafetyMs = 10000;

    bool WaitFor(int fd, short events, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stop_) {
            pollfd p{fd, events, 0};
            if (::poll(&p, 1, 50) > 0)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
        }
        return false;
    }

    void Run() {
        if (!WaitFor(listener_.Get(), POLLIN, kSafetyMs))
            return;
        Fd connection(::accept(listener_.Get(), nullptr, nullptr));
        for (const Step& step : script_) {
            if (!connection.Valid())
                break;
            const int fd = connection.Get();
            switch (step.kind) {
            case Step::Read: {
                std::size_t got = 0;
                std::uint8_t buffer[4096];
                while (got < step.count && WaitFor(fd, POLLIN, kSafetyMs)) {
                    const std::size_t want = std::min(sizeof buffer, step.count - got);
                    const ssize_t n = ::recv(fd, buffer, want, 0);
                    if (n <= 0)
                        break;
                    received_.insert(received_.end(), buffer, buffer + n);
                    got += static_cast<std::size_t>(n);
                }
                break;
            }
            case Step::Send:
                (void)!::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                break;
            case Step::SendSlowly:
                for (std::uint8_t b : step.bytes) {
                    (void)!::send(fd, &b, 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                }
                break;
            case Step::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                break;
            case Step::Reset: {
                const linger now{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                connection.Reset();
                break;
            }
            case Step::Close:
                connection.Reset();
                break;
            }
        }
        if (!connection.Valid())
            return;
        const int fd = connection.Get();
        // Hold the connection until the client closes it; keep what else it sends.
        std::uint8_t buffer[4096];
        while (WaitFor(fd, POLLIN, kSafetyMs)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received_.insert(received_.end(), buffer, buffer + n);
        }
    }

    std::vector<Step> script_;
    Fd listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    Bytes received_;
};

} // namespace orvane::test

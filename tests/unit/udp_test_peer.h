#pragma once
// A fake terminal on 127.0.0.1 for the UDP transport's unit tests, timed by a VirtualClock.
//
// The peer runs a script on its own thread. Give the clock the peer's Done(): it waits for real
// (at most half a second) while the script may still send, and once the script has ended it
// only advances virtual time: nothing more can arrive, so windows pass at once.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "link/udp/sealed_datagram.h"
#include "link/udp/udp_transport.h"
#include "support/virtual_clock.h"

namespace orvane::test {

using namespace std::chrono_literals;

inline std::uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

struct Datagram {
    std::vector<std::uint8_t> bytes;
    Ipv4Endpoint from;
};

class FakePeer {
public:
    // `address` (network order) is the loopback address the peer sends from.
    explicit FakePeer(std::uint32_t address = Loopback())
        : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address;
        EXPECT_EQ(bind(fd_.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~FakePeer() { Join(); }

    std::uint16_t Port() const { return port_; }
    const std::atomic<bool>& Done() const { return done_; }

    void Run(std::function<void(FakePeer&)> script) {
        thread_ = std::thread([this, script = std::move(script)] {
            script(*this);
            done_ = true;
        });
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }

    // Within a script.
    std::optional<Datagram> Receive(std::chrono::milliseconds timeout = 3000ms) {
        pollfd p{fd_.Get(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        Datagram d;
        d.bytes.resize(2048);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const ssize_t n = recvfrom(fd_.Get(), d.bytes.data(), d.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0)
            return std::nullopt;
        d.bytes.resize(static_cast<std::size_t>(n));
        d.from = {a.sin_addr.s_addr, ntohs(a.sin_port)};
        return d;
    }
    void Send(const Ipv4Endpoint& to, const std::vector<std::uint8_t>& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = to.address;
        a.sin_port = htons(to.port);
        sendto(fd_.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

private:
    Fd fd_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// A sealed datagram as a terminal sends it.
inline std::vector<std::uint8_t> Sealed(const FrameHeader& fields,
                                        std::span<const std::uint8_t> payload = {}) {
    SealedDatagram d;
    BuildSealedDatagram(fields, payload, d);
    return {d.begin(), d.end()};
}

// The plain header of a sealed datagram; nullopt when it is not one.
inline std::optional<FrameHeader> HeaderOf(std::vector<std::uint8_t> bytes) {
    FrameHeader h;
    if (bytes.size() != kSealedDatagramSize || !OpenSealedHeader(bytes, h))
        return std::nullopt;
    return h;
}

// A client socket on 127.0.0.1 whose terminals and broadcasts all reach the peer (or, with
// `unicastPort`, whose terminal addresses reach that port instead), timed by `clock`.
inline UdpSocket ClientFor(const FakePeer& peer, const Clock& clock,
                           std::uint16_t unicastPort = 0) {
    UdpSocket s;
    EXPECT_EQ(OpenUdpSocket("127.0.0.1", 0, s), kLinkOk);
    s.SetTargets({{Loopback(), peer.Port()}, unicastPort ? unicastPort : peer.Port(), Loopback()});
    s.SetClock(clock);
    return s;
}

} // namespace orvane::test

#include "link/tcp/tcp_link.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/ipv4_text.h"
#include "core/result_codes.h"

namespace orvane {

std::int64_t TickClock::NowMs() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() * speed;
}

int TickClock::RealMs(std::int64_t ticks) const {
    if (ticks <= 0)
        return 0;
    return static_cast<int>((ticks + speed - 1) / speed);
}

void TickClock::SleepMs(int ticks) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(ticks)));
}

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int SocketHandle::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void SocketHandle::Reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

namespace {

bool SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, wanted) == 0;
}

// Waits until the socket is ready for `events` or `waitTicks` pass. Returns >0 when ready,
// 0 on time-out, -1 on failure. An interrupted wait goes on with what is left of it.
int WaitReady(const TcpLink& link, short events, std::int64_t waitTicks) {
    const std::int64_t start = link.clock.NowMs();
    for (;;) {
        const std::int64_t left = waitTicks - (link.clock.NowMs() - start);
        if (left <= 0)
            return 0;
        pollfd p{link.socket.Get(), events, 0};
        const int n = ::poll(&p, 1, link.clock.RealMs(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n;
        // Errors and hang-ups count as ready: the following receive or send reports them.
        return 1;
    }
}

bool ConnectedWithin(TcpLink& link, const sockaddr_in& peer) {
    const int fd = link.socket.Get();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    if (WaitReady(link, POLLOUT, kConnectWaitMs) <= 0)
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

int TcpConnect(TcpLink& link, std::string_view terminalAddress, std::string_view localAddress,
               std::uint16_t port) {
    link.socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!link.socket.Valid())
        return kErrSocketCreate;
    const int fd = link.socket.Get();
    if (!SetBlocking(fd, false)) {
        link.socket.Reset();
        return kErrSocketNonBlocking;
    }

    const auto peerAddress = ParseIpv4(terminalAddress);
    link.peer = {};
    link.peer.sin_family = AF_INET;
    link.peer.sin_port = htons(port);
    link.peer.sin_addr.s_addr = peerAddress.value_or(INADDR_NONE);

    const int on = 1;
    const linger resetOnClose{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    const auto local = ParseIpv4(localAddress);
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_port = 0;
    bindAddress.sin_addr.s_addr = local.value_or(INADDR_NONE);
    if (!local ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&bindAddress), sizeof bindAddress) != 0) {
        link.socket.Reset();
        return kErrSocketBind;
    }

    if (!peerAddress || !ConnectedWithin(link, link.peer) || !SetBlocking(fd, true)) {
        link.socket.Reset();
        return kErrConnect;
    }
    link.clock.SleepMs(kConnectPauseMs);
    return kLinkOk;
}

void TcpClose(TcpLink& link) {
    link.socket.Reset();
}

int TcpReceiveExact(TcpLink& link, std::span<std::uint8_t> buffer, int waitMs) {
    if (!link.socket.Valid())
        return -1;
    std::size_t received = 0;
    std::int64_t lastProgress = link.clock.NowMs();
    while (received < buffer.size()) {
        const std::int64_t left = waitMs - (link.clock.NowMs() - lastProgress);
        const int ready = left > 0 ? WaitReady(link, POLLIN, left) : 0;
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0; // the wait passed without a byte: what was taken is dropped
        const ssize_t n = ::recv(link.socket.Get(), buffer.data() + received,
                                 buffer.size() - received, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break; // the peer closed: nothing more can come, the caller sees a short read
        received += static_cast<std::size_t>(n);
        lastProgress = link.clock.NowMs();
    }
    return static_cast<int>(received);
}

namespace {

void DiscardStaleBytes(TcpLink& link) {
    int waiting = 0;
    if (ioctl(link.socket.Get(), FIONREAD, &waiting) != 0)
        return;
    std::uint8_t sink[512];
    while (waiting > 0) {
        const std::size_t want =
            static_cast<std::size_t>(waiting) < sizeof sink ? waiting : sizeof sink;
        const ssize_t n = ::recv(link.socket.Get(), sink, want, MSG_DONTWAIT);
        if (n <= 0)
            return;
        waiting -= static_cast<int>(n);
    }
}

} // namespace

int TcpSendExact(TcpLink& link, std::span<const std::uint8_t> data, int waitMs) {
    if (!link.socket.Valid())
        return -1;
    DiscardStaleBytes(link);
    std::size_t sent = 0;
    std::int64_t lastProgress = link.clock.NowMs();
    while (sent < data.size()) {
        const std::int64_t left = waitMs - (link.clock.NowMs() - lastProgress);
        if (left <= 0 || WaitReady(link, POLLOUT, left) <= 0)
            return -1;
        const ssize_t n = ::send(link.socket.Get(), data.data() + sent, data.size() - sent,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return -1;
        }
        sent += static_cast<std::size_t>(n);
        lastProgress = link.clock.NowMs();
    }
    return static_cast<int>(sent);
}

} // namespace orvane

#include "link/tcp/tcp_link.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "core/ipv4_text.h"
#include "core/result_codes.h"

namespace orvane {

namespace {

bool SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, wanted) == 0;
}

using std::chrono::milliseconds;

// Waits until the socket is ready for `events` or `wait` passes: true when it is ready (errors
// and hang-ups count as ready: the following receive or send reports them).
bool WaitReady(const TcpLink& link, short events, Clock::TimePoint::duration wait) {
    if (wait <= Clock::TimePoint::duration::zero())
        return false;
    return link.clock->WaitReady(link.socket.Get(), events, std::chrono::ceil<milliseconds>(wait));
}

// The part of an inactivity wait of `waitMs` left since `lastProgress`, cut short by the
// exchange's deadline.
Clock::TimePoint::duration Left(const TcpLink& link, int waitMs, Clock::TimePoint lastProgress) {
    const Clock::TimePoint now = link.clock->Now();
    const Clock::TimePoint::duration inactivity = milliseconds(waitMs) - (now - lastProgress);
    if (link.deadline == Clock::TimePoint::max())
        return inactivity;
    return std::min(inactivity, link.deadline - now);
}

// Moves held bytes into the front of `buffer`; returns how many.
std::size_t TakeAhead(TcpReadAhead& ahead, std::span<std::uint8_t> buffer) {
    const std::size_t n = std::min(ahead.Held(), buffer.size());
    if (n > 0)
        std::memcpy(buffer.data(), ahead.bytes.get() + ahead.begin, n);
    ahead.begin += n;
    return n;
}

bool ConnectedWithin(TcpLink& link, const sockaddr_in& peer) {
    const int fd = link.socket.Get();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    if (!WaitReady(link, POLLOUT, milliseconds(kConnectWaitMs)))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

int TcpConnect(TcpLink& link, std::string_view terminalAddress, std::string_view localAddress,
               std::uint16_t port) {
    link.ahead.begin = link.ahead.end = 0;
    link.socket = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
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
    link.clock->Pause(milliseconds(kConnectPauseMs));
    return kLinkOk;
}

void TcpClose(TcpLink& link) {
    link.socket.Reset();
    link.ahead.begin = link.ahead.end = 0;
}

int TcpReceiveExact(TcpLink& link, std::span<std::uint8_t> buffer, int waitMs) {
    if (!link.socket.Valid())
        return -1;
    TcpReadAhead& ahead = link.ahead;
    std::size_t received = TakeAhead(ahead, buffer);
    Clock::TimePoint lastProgress = link.clock->Now();
    bool waitFirst = std::exchange(ahead.requestSent, false);
    while (received < buffer.size()) {
        if (waitFirst && !WaitReady(link, POLLIN, Left(link, waitMs, lastProgress)))
            return 0;
        waitFirst = false;
        // The socket is asked first (the rest of a reply has usually arrived) and waited for
        // only when it has nothing. What is still wanted goes straight into the caller's buffer
        // when it is large, else through the read-ahead so that the rest of a reply comes with it.
        const std::size_t wanted = buffer.size() - received;
        const bool direct = wanted >= TcpReadAhead::kSize;
        if (!direct && !ahead.bytes)
            ahead.bytes = std::make_unique<std::uint8_t[]>(TcpReadAhead::kSize);
        const ssize_t n =
            direct
                ? ::recv(link.socket.Get(), buffer.data() + received, wanted, MSG_DONTWAIT)
                : ::recv(link.socket.Get(), ahead.bytes.get(), TcpReadAhead::kSize, MSG_DONTWAIT);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return -1;
            if (!WaitReady(link, POLLIN, Left(link, waitMs, lastProgress)))
                return 0; // the wait passed without a byte: what was taken is dropped
            continue;
        }
        if (n == 0)
            break; // the peer closed: nothing more can come, the caller sees a short read
        if (direct) {
            received += static_cast<std::size_t>(n);
        } else {
            ahead.begin = 0;
            ahead.end = static_cast<std::size_t>(n);
            received += TakeAhead(ahead, buffer.subspan(received));
        }
        lastProgress = link.clock->Now();
    }
    return static_cast<int>(received);
}

bool TcpWaitReadable(TcpLink& link, std::chrono::milliseconds wait) {
    if (link.ahead.Held() > 0)
        return true;
    return link.socket.Valid() && link.clock->WaitReady(link.socket.Get(), POLLIN, wait);
}

bool TcpPeerClosed(TcpLink& link) {
    if (link.ahead.Held() > 0)
        return false;
    if (!link.socket.Valid())
        return true;
    std::uint8_t byte = 0;
    const ssize_t n = ::recv(link.socket.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

namespace {

void DiscardStaleBytes(TcpLink& link) {
    link.ahead.begin = link.ahead.end = 0;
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
    Clock::TimePoint lastProgress = link.clock->Now();
    while (sent < data.size()) {
        // Sent at once while the socket has room; waited for only when it has none.
        const ssize_t n = ::send(link.socket.Get(), data.data() + sent, data.size() - sent,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return -1;
            if (!WaitReady(link, POLLOUT, Left(link, waitMs, lastProgress)))
                return -1;
            continue;
        }
        sent += static_cast<std::size_t>(n);
        lastProgress = link.clock->Now();
    }
    link.ahead.requestSent = true;
    return static_cast<int>(sent);
}

} // namespace orvane

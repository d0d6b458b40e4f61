#pragma once
// A scripted terminal at the far end of a local stream socket pair, so that the link's own
// receive path (read-ahead, inactivity waits, the start-code hunt) runs unchanged. Each wait
// for input lets the next scripted item arrive; what the link sent is read and dropped first.
//
// Items: a kind byte, then
//   0  raw bytes: u16 length, the bytes
//   1  sealed frame under the TCP key (ScriptedSealedFrame, payload up to 4096 bytes)
//   2  a long run of filler: u8 byte, u16 count × 2 copies of it
//   3  silence: this wait sees nothing and times out
//   4  the terminal closes its sending side

#include <deque>
#include <poll.h>
#include <sys/socket.h>

#include "fuzz_support.h"

namespace orvane::fuzz {

inline constexpr std::size_t kMaxScriptedPieces = 256;

class StreamPeer : public Peer {
public:
    explicit StreamPeer(Reader& script) : script_(script) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            std::abort();
        near_ = Fd(pair[0]);
        far_ = Fd(pair[1]);
        const int room = 1 << 20;
        setsockopt(far_.Get(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    }

    // The link's end; the caller moves it into the link.
    Fd TakeNear() { return std::move(near_); }
    std::size_t Fed() const { return fed_; }

    bool Ready(int fd, short events) override {
        Drain();
        if ((events & POLLIN) != 0 && !Readable(fd))
            Feed();
        Flush();
        pollfd p{fd, events, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    static bool Readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    // What the link sent is not looked at; it only must not fill the socket.
    void Drain() {
        std::uint8_t sink[4096];
        while (far_.Valid() && ::recv(far_.Get(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }

    void Feed() {
        if (!pending_.empty() || script_.Empty() || pieces_ >= kMaxScriptedPieces || !far_.Valid())
            return;
        ++pieces_;
        switch (script_.U8() % 5) {
        case 0: {
            const auto bytes = script_.Bytes(script_.U16());
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
            break;
        }
        case 1: {
            const auto frame = ScriptedSealedFrame(script_, EnsureLinkKeys().tcp, 4096);
            pending_.insert(pending_.end(), frame.begin(), frame.end());
            break;
        }
        case 2: {
            const std::uint8_t byte = script_.U8();
            pending_.insert(pending_.end(), std::size_t{script_.U16()} * 2, byte);
            break;
        }
        case 3:
            break;
        default:
            closing_ = true;
            break;
        }
    }

    void Flush() {
        while (!pending_.empty() && far_.Valid()) {
            const std::size_t n = std::min<std::size_t>(pending_.size(), 65536);
            std::vector<std::uint8_t> piece(pending_.begin(), pending_.begin() + n);
            const ssize_t sent = ::send(far_.Get(), piece.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            fed_ += static_cast<std::size_t>(sent);
            pending_.erase(pending_.begin(), pending_.begin() + sent);
        }
        if (pending_.empty() && closing_ && far_.Valid())
            shutdown(far_.Get(), SHUT_WR);
    }

    Reader& script_;
    Fd near_;
    Fd far_;
    std::deque<std::uint8_t> pending_;
    std::size_t pieces_ = 0;
    std::size_t fed_ = 0;
    bool closing_ = false;
};

} // namespace orvane::fuzz

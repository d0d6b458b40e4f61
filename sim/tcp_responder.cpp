/*
 * Plays the terminals' command ports over TCP for a caller that runs the poll loop. Listen opens a
 * socket per address and port, AppendPollFds lists what to poll, OnEvents takes a ready
 * descriptor, and RunTimers sends trace results and trickled bytes. Input runs from Receive
 * through TakeFrames to Answer; replies go through Queue into the connection's out buffer and
 * leave through Flush. A connection that ends is just marked done and RunTimers removes it later,
 * so the other methods can walk connections_ without it changing under them.
 */
#include "tcp_responder.h"

#include "sim_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/guarded_run.h"
#include "core/ipv4_text.h"
#include "link/frame/cipher.h"
#include "link/frame/frame.h"

namespace orvane::sim {
namespace {

constexpr int kBacklog = 16;
constexpr std::size_t kMaxConnections = 256;
constexpr std::size_t kReadChunk = 65536;
// Trace results are not piled up behind a client that does not read them.
constexpr std::size_t kTraceBacklogLimit = 1 << 20;

std::string Endpoint(const sockaddr_in& a) {
    return FormatIpv4(a.sin_addr.s_addr) + ":" + std::to_string(ntohs(a.sin_port));
}

} // namespace

TcpResponder::TcpResponder(std::vector<Terminal>& terminals, const StateWriter& state, bool verbose)
    : terminals_(terminals), state_(state), verbose_(verbose) {}

bool TcpResponder::Open(std::string& error) {
    return Listen(error);
}

void TcpResponder::Rebind() {
    if (std::string error; !Listen(error))
        SimLogFault(error);
}

// Brings the listening sockets in line with the terminals' present addresses, at start and again
// after a move. Terminals are grouped by address and port; listeners that still have a group are
// kept, those without one are closed, and the groups left over get new sockets. One failure does
// not stop the rest, and `error` then holds the last one. A group that failed has no listener, so
// the next call tries it again.
bool TcpResponder::Listen(std::string& error) {
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < terminals_.size(); ++i) {
        const Terminal& t = terminals_[i];
        if (t.parentId == 0)
            groups[{t.ip, t.commandPort}].push_back(i);
    }
    // A listener keeps its place (connections refer to it by index) but may lose its terminals.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        Listener& l = listeners_[i];
        if (!l.socket.Valid())
            continue;
        const auto group = groups.find({l.address, l.port});
        if (group != groups.end()) {
            l.terminals = std::move(group->second);
            groups.erase(group);
            continue;
        }
        Log("no command port on %s:%u any more", FormatIpv4(l.address).c_str(), l.port);
        l.socket.Reset();
        l.terminals.clear();
        // The listener's terminal list is empty now and Addressed falls back to its front, so no
        // connection of this listener may go on.
        for (const auto& c : connections_) {
            if (c->listener == i)
                c->done = true;
        }
    }
    bool ok = true;
    for (auto& [where, members] : groups) {
        const auto [address, port] = where;
        const bool refused = std::any_of(members.begin(), members.end(), [&](std::size_t i) {
            return terminals_[i].tcpFaults.refuse;
        });
        if (port == 0 || refused) {
            Log("no command port on %s:%u", FormatIpv4(address).c_str(), port);
            continue;
        }
        // Non-blocking, because Accept calls accept4 until it fails and would hang on a blocking
        // socket once the queue is empty.
        Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!s.Valid()) {
            error = "cannot create a TCP socket";
            ok = false;
            continue;
        }
        const int on = 1;
        setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Terminal addresses are kept in network byte order, so only the port is converted.
        a.sin_addr.s_addr = address;
        a.sin_port = htons(port);
        if (bind(s.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
            listen(s.Get(), kBacklog) != 0) {
            error = "cannot listen on " + FormatIpv4(address) + ":" + std::to_string(port) +
                    " (is the address on an interface?)";
            ok = false;
            continue;
        }
        listeners_.push_back({std::move(s), address, port, members});
    }
    return ok;
}

void TcpResponder::AppendPollFds(std::vector<pollfd>& fds) const {
    for (const Listener& l : listeners_) {
        if (l.socket.Valid())
            fds.push_back({l.socket.Get(), POLLIN, 0});
    }
    // POLLOUT is asked for only while bytes wait, since an idle socket is usually writable and
    // would wake the poll at once.
    for (const auto& c : connections_) {
        if (!c->done)
            // A trickled reply is sent by the timers, not when the socket has room.
            fds.push_back(
                {c->socket.Get(),
                 static_cast<short>(POLLIN | (c->out.empty() || c->trickleMs != 0 ? 0 : POLLOUT)),
                 0});
    }
}

void TcpResponder::OnEvents(const pollfd& p) {
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        if (listeners_[i].socket.Valid() && listeners_[i].socket.Get() == p.fd) {
            Accept(listeners_[i], i);
            return;
        }
    }
    for (const auto& c : connections_) {
        // A connection that is done may have closed its socket, and a newer one may have been
        // given the same descriptor number.
        if (c->done || c->socket.Get() != p.fd)
            continue;
        Guarded(*c, [&] {
            if (p.revents & (POLLIN | POLLHUP | POLLERR))
                Receive(*c);
            if (!c->done && (p.revents & POLLOUT))
                Flush(*c);
        });
        return;
    }
}

// Runs one step for a connection so that an internal error in it is logged and ends just this
// connection, while the others go on.
void TcpResponder::Guarded(Connection& c, const std::function<void()>& step) {
    if (const auto failure = CatchInternalError("the connection from " + c.peer, step)) {
        SimLogFault(*failure);
        c.done = true;
    }
}

// Sends what is due by the clock, removes finished connections and returns the poll timeout in
// milliseconds: -1 when nothing is scheduled, 0 when something is overdue. The earliest due time
// decides: with one connection due in 30 ms and another in 500, it returns about 30.
int TcpResponder::RunTimers() {
    const auto now = Clock::now();
    std::optional<Clock::time_point> next;
    for (const auto& c : connections_) {
        Guarded(*c, [&] {
            if (c->trickleMs != 0 && !c->done && !c->out.empty()) {
                if (c->nextByte <= now)
                    Flush(*c);
                if (!c->done && !c->out.empty() && (!next || c->nextByte < *next))
                    next = c->nextByte;
            }
            CommandSession& s = c->session;
            const Terminal* t = c->done ? nullptr : Tracing(listeners_[c->listener]);
            if (!t || c->silent || c->shut) {
                c->nextTrace = {}; // the first result comes one interval after trace mode is on
                return;
            }
            const auto interval = std::chrono::milliseconds(t->commands.traceIntervalMs);
            if (c->nextTrace == Clock::time_point{})
                c->nextTrace = now + interval;
            if (c->nextTrace <= now) {
                // Counted from now and not from the missed time, so a late call sends one result
                // and does not catch up with a burst.
                c->nextTrace = now + interval;
                if (c->out.size() < kTraceBacklogLimit) {
                    for (const Reply& r : NextTraceResult(*t, s))
                        Queue(*c, *t, r);
                    Flush(*c);
                }
            }
            if (!next || c->nextTrace < *next)
                next = c->nextTrace;
        });
    }
    std::erase_if(connections_, [](const auto& c) { return c->done; });
    if (!next)
        return -1;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the caller would poll in
    // circles until the time has come.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<long long>(wait.count(), 0));
}

void TcpResponder::Accept(Listener& l, std::size_t index) {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        Fd s(::accept4(l.socket.Get(), reinterpret_cast<sockaddr*>(&from), &length,
                       SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!s.Valid())
            return;
        if (connections_.size() >= kMaxConnections) {
            Log("connection from %s dropped: too many open", Endpoint(from).c_str());
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->socket = std::move(s);
        c->listener = index;
        c->peer = Endpoint(from);
        Log("connection from %s to %s:%u", c->peer.c_str(), FormatIpv4(l.address).c_str(), l.port);
        connections_.push_back(std::move(c));
    }
}

void TcpResponder::Receive(Connection& c) {
    if (!readBuffer_)
        readBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
    std::uint8_t* buffer = readBuffer_.get();
    bool closed = false;
    for (;;) {
        const ssize_t n = ::recv(c.socket.Get(), buffer, kReadChunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Log("connection from %s closed", c.peer.c_str());
            closed = true;
            break;
        }
        if (n < 0)
            break;
        // Input of a silent or shut connection is read and thrown away; left in the socket, it
        // would keep waking the poll.
        if (!c.silent && !c.shut)
            c.in.insert(c.in.end(), buffer, buffer + n);
        if (static_cast<std::size_t>(n) < kReadChunk)
            break; // all there was; the next poll says when more comes
    }
    // A client may close (or reset) the connection right after its last request, as after an
    // identify's template, which awaits no reply: what came before the close is still taken.
    TakeFrames(c);
    if (closed) {
        c.done = true;
        c.socket.Reset();
    }
}

// Takes every whole request frame from the input. Bytes before a start code are skipped; a
// frame with a bad end code or checksum is dropped unanswered, as a terminal would.
void TcpResponder::TakeFrames(Connection& c) {
    const LinkKey& key = EnsureLinkKeys().tcp;
    std::size_t at = 0;
    while (!c.done) {
        const auto start = std::search(c.in.begin() + static_cast<std::ptrdiff_t>(at), c.in.end(),
                                       kStartCode.begin(), kStartCode.end());
        if (start == c.in.end()) {
            at = c.in.size() - std::min<std::size_t>(c.in.size(), kStartCode.size() - 1);
            break; // keep what may be the beginning of a start code
        }
        at = static_cast<std::size_t>(start - c.in.begin());
        // `at` stays on the start code of an incomplete frame, so the erase below keeps the frame
        // and the next Receive starts from there.
        if (c.in.size() - at < kFrameHeaderSize)
            break;
        std::array<std::uint8_t, kFrameHeaderSize> header;
        std::copy_n(c.in.begin() + static_cast<std::ptrdiff_t>(at), header.size(), header.begin());
        const FrameHeader h = OpenHeader(header, key);
        // Tested before waiting for the body; otherwise a huge announced length would let c.in
        // grow up to that size.
        if (h.chunkLength > kReplyChunk) {
            Log("request from %s announces %u bytes: connection dropped", c.peer.c_str(),
                h.chunkLength);
            c.done = true;
            c.socket.Reset();
            return;
        }
        const bool sealed = h.flags & kFlagEncrypted;
        // The header gives the plain length, while a sealed body is padded on the wire. The frame
        // ends after the padded body, and the resize below cuts the padding off again before the
        // checksum is taken.
        const std::size_t body = sealed ? PaddedLength(h.chunkLength) : h.chunkLength;
        if (c.in.size() - at < kFrameHeaderSize + body + kFrameTrailerSize)
            break;
        std::vector<std::uint8_t> payload(
            c.in.begin() + static_cast<std::ptrdiff_t>(at + kFrameHeaderSize),
            c.in.begin() + static_cast<std::ptrdiff_t>(at + kFrameHeaderSize + body));
        if (sealed && !payload.empty())
            DecryptBlocks(key, payload, payload);
        payload.resize(h.chunkLength);
        std::array<std::uint8_t, kFrameTrailerSize> trailerBytes;
        std::copy_n(c.in.begin() + static_cast<std::ptrdiff_t>(at + kFrameHeaderSize + body),
                    trailerBytes.size(), trailerBytes.begin());
        const FrameTrailer trailer = FrameTrailer::Decode(trailerBytes);
        // Moved on before the check, so a frame that fails it is skipped whole and the search does
        // not start inside its payload.
        at += kFrameHeaderSize + body + kFrameTrailerSize;
        if (!trailer.HasEndCode() || trailer.checksum != FrameChecksum(header, payload)) {
            Log("request from %s dropped: bad end code or checksum", c.peer.c_str());
            continue;
        }
        Answer(c, h, payload);
    }
    if (!c.done)
        c.in.erase(c.in.begin(),
                   c.in.begin() + static_cast<std::ptrdiff_t>(std::min(at, c.in.size())));
}

void TcpResponder::Answer(Connection& c, const FrameHeader& h,
                          std::span<const std::uint8_t> payload) {
    Terminal& t = Addressed(listeners_[c.listener], h.deviceId);
    Log("command %u param %u value %u for %u from %s (chunk %u/%u, %u bytes)", h.command, h.param,
        h.value, t.deviceId, c.peer.c_str(), h.chunkIndex + 1u, h.chunkCount, h.chunkLength);
    // A silent terminal leaves here before AnswerRequest, so the request is not carried out
    // either.
    if (t.Silent())
        return;
    for (const Reply& r : AnswerRequest(t, c.session, h, payload, state_))
        Queue(c, t, r);
    Flush(c);
}

void TcpResponder::Queue(Connection& c, const Terminal& t, const Reply& reply) {
    if (c.silent || c.shut || c.done)
        return;
    // The limit comes from the first answering terminal that has one and then stays for the
    // connection, even when a slave without it answers later.
    if (t.tcpFaults.closeAfterBytes != 0 && c.closeAfter == 0)
        c.closeAfter = t.tcpFaults.closeAfterBytes;
    c.trickleMs = t.tcpFaults.trickleMs;
    FramedReply framed = FrameReply(reply, t.deviceId, t.tcpFaults);
    if (c.out.empty())
        c.out = std::move(framed.bytes);
    else
        c.out.insert(c.out.end(), framed.bytes.begin(), framed.bytes.end());
    // Set after the bytes were queued, so the first half still goes out while later replies are
    // stopped by the test at the top.
    if (framed.cut) {
        Log("reply %u to %s cut in its payload; silent from now on", reply.command, c.peer.c_str());
        c.silent = true;
    }
}

void TcpResponder::Flush(Connection& c) {
    std::size_t done = 0;
    while (done < c.out.size() && !c.shut) {
        std::size_t want = c.out.size() - done;
        if (c.trickleMs != 0) {
            if (Clock::now() < c.nextByte)
                break;
            want = 1;
        }
        // Cuts the send so that it ends at the limit: with a limit of 100, 90 bytes sent and 30
        // waiting, 10 are offered, and once they are out the connection is shut.
        if (c.closeAfter != 0)
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, c.closeAfter - c.sent));
        const ssize_t n =
            ::send(c.socket.Get(), c.out.data() + done, want, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            c.done = true;
            c.socket.Reset();
            return;
        }
        done += static_cast<std::size_t>(n);
        c.sent += static_cast<std::uint64_t>(n);
        if (c.trickleMs != 0)
            c.nextByte = Clock::now() + std::chrono::milliseconds(c.trickleMs);
        // Just the sending side is closed, and done stays unset: the client sees the end of the
        // stream, and the connection remains until the client closes its own side.
        if (c.closeAfter != 0 && c.sent >= c.closeAfter) {
            Log("connection from %s closed after %llu bytes", c.peer.c_str(),
                static_cast<unsigned long long>(c.sent));
            ::shutdown(c.socket.Get(), SHUT_WR);
            c.shut = true;
            c.out.clear();
            c.in.clear();
            return;
        }
    }
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(done));
}

// Picks the terminal a request is meant for: one of this listener's terminals or a slave of one.
// An ID that belongs to another listener or to nobody falls to this listener's first terminal, so
// the request still has a terminal to take it.
Terminal& TcpResponder::Addressed(const Listener& l, std::uint32_t deviceId) {
    Terminal* addressed = ById(deviceId);
    for (std::size_t i : l.terminals) {
        const std::uint32_t main = terminals_[i].deviceId;
        if (addressed && (addressed->deviceId == main || addressed->parentId == main))
            return *addressed;
    }
    return terminals_[l.terminals.front()];
}

// Gives the first terminal in list order that has trace mode on and belongs to this listener,
// itself or through its parent. When several trace at once, the results come from that one alone.
const Terminal* TcpResponder::Tracing(const Listener& l) const {
    for (const Terminal& t : terminals_) {
        if (!t.commands.traceMode)
            continue;
        for (std::size_t i : l.terminals) {
            const std::uint32_t main = terminals_[i].deviceId;
            if (t.deviceId == main || t.parentId == main)
                return &t;
        }
    }
    return nullptr;
}

Terminal* TcpResponder::ById(std::uint32_t deviceId) {
    for (Terminal& t : terminals_) {
        if (t.deviceId == deviceId)
            return &t;
    }
    return nullptr;
}

void TcpResponder::Log(const char* format, ...) const {
    if (!verbose_)
        return;
    std::va_list args;
    va_start(args, format);
    SimLogV(format, args);
    va_end(args);
}

} // namespace orvane::sim

#pragma once
// The TCP command side of the simulated terminals: one listener per terminal address and
// command port (default 1470), and the connections clients open to it.
//
// A request is answered by the terminal whose device ID its frame carries: one of the
// terminals on that address and port, or one of their RS485 slaves, which are reached only
// through their parent's port. A frame with another ID (an identity request sent before the
// client knows the ID, for instance) is answered by the first terminal on that address and
// port. Each connection keeps its own session (a write awaiting its data, the event batch
// position, the trace results it was sent); nothing is kept between connections but what the
// terminals store, trace mode among it.
// A terminal that moved (a written network record with another address or TCP port) is
// answered where it moved to once Rebind() ran; connections to where it was are closed.
// A terminal that is silent (the silentAfterWriteMs fault) takes requests and answers none.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

#include "command_side.h"
#include "core/fd.h"
#include "reply_frames.h"
#include "state_file.h"
#include "terminal.h"

namespace orvane::sim {

class TcpResponder {
public:
    using Clock = std::chrono::steady_clock;

    TcpResponder(std::vector<Terminal>& terminals, const StateWriter& state, bool verbose);

    // Listens on every terminal address and command port, except where a terminal refuses
    // connections.
    [[nodiscard]] bool Open(std::string& error);
    // Listens where terminals moved to and stops listening where none is any more.
    void Rebind();

    // The listeners and connections to poll, with the events each waits for.
    void AppendPollFds(std::vector<pollfd>& fds) const;
    // Handles what poll reported for one of them.
    void OnEvents(const pollfd& p);
    // Sends the trace results and trickled bytes that are due and drops closed connections;
    // returns the milliseconds until the next of them (-1 when none is waiting).
    int RunTimers();

private:
    struct Listener {
        Fd socket;
        std::uint32_t address = 0; // network order
        std::uint16_t port = 0;
        std::vector<std::size_t> terminals; // the terminals on the network at this address
                                            // (none: closed when its terminals moved away)
    };
    struct Connection {
        Fd socket;
        std::size_t listener = 0;
        std::string peer;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out; // not yet sent
        std::uint64_t sent = 0;
        std::uint64_t closeAfter = 0; // 0: never
        bool silent = false;          // a reply was cut: nothing more is sent
        bool shut = false;            // closed for sending after closeAfter bytes
        bool done = false;            // to be closed and dropped
        CommandSession session;
        Clock::time_point nextTrace;
        unsigned trickleMs = 0;     // replies go out a byte at a time, this far apart
        Clock::time_point nextByte; // when the next byte of a trickled reply is due
    };

    // Listens for the terminals that have no listener yet; closes the listeners left with no
    // terminal, and their connections.
    [[nodiscard]] bool Listen(std::string& error);
    // Runs one step of a connection; a fault in it is shown and ends that connection only.
    void Guarded(Connection& c, const std::function<void()>& step);
    void Accept(Listener& l, std::size_t index);
    void Receive(Connection& c);
    void TakeFrames(Connection& c);
    void Answer(Connection& c, const FrameHeader& h, std::span<const std::uint8_t> payload);
    void Queue(Connection& c, const Terminal& t, const Reply& reply);
    void Flush(Connection& c);
    Terminal& Addressed(const Listener& l, std::uint32_t deviceId);
    Terminal* ById(std::uint32_t deviceId);
    // The terminal reached through `l` (or one of its slaves) whose trace mode is on.
    const Terminal* Tracing(const Listener& l) const;
    [[gnu::format(printf, 2, 3)]] void Log(const char* format, ...) const;

    std::vector<Terminal>& terminals_;
    const StateWriter& state_;
    bool verbose_;
    std::vector<Listener> listeners_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::unique_ptr<std::uint8_t[]> readBuffer_; // what one receive takes, for every connection
};

} // namespace orvane::sim

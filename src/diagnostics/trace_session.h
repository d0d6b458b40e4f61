#pragma once
// Trace mode of the capture-image dialog: Start Trace turns it on over a connection of its own,
// then a thread owned by the session waits for the trace results the terminal sends by itself
// and stores each as three files (template ".dat", text report ".trace", bitmap ".bmp"). Stop
// Trace ends the thread, which turns trace mode off on the terminal before it ends.
//
// The thread sees a stop within half a second while it waits for a result, and after the
// result's own waits (at most 6 seconds) while one is arriving. A session that is destroyed
// stops its trace first, so no trace outlives the dialog or the command that started it.

#include <atomic>
#include <functional>
#include <thread>

#include "diagnostics/device_connection.h"

namespace orvane {

class TraceSession {
public:
    TraceSession() = default;
    ~TraceSession() { Stop(); }
    TraceSession(const TraceSession&) = delete;
    TraceSession& operator=(const TraceSession&) = delete;

    // Called on the trace thread as its last act, after trace mode is off (the dialog enables
    // Start Trace again). Set before Start.
    void OnEnded(std::function<void()> ended) { ended_ = std::move(ended); }

    // Start Trace: connects, turns trace mode on (command 44, parameter 1; status 0 required,
    // else kErrTcpReceive), closes, pauses 2 seconds and starts the thread. Messages on failure:
    // the connection's, or "Cannot turn on the trace mode: %d". A trace that is running already
    // is stopped first.
    [[nodiscard]] int Start(const DiagnosticsContext& context);

    // Stop Trace: asks the thread to stop and waits until it has turned trace mode off and
    // ended. Nothing happens when no trace runs.
    void Stop();

    // Asks the thread to stop without waiting for it: it turns trace mode off, ends and calls
    // OnEnded. Nothing happens when no trace runs.
    void RequestStop() { thread_.request_stop(); }

    // The thread runs (trace mode on, m_bTraceRunning). It clears this itself when it cannot
    // connect.
    [[nodiscard]] bool Running() const { return running_.load(); }

    // The thread's connection failure (0 when it connected or has not started).
    [[nodiscard]] int ThreadResult() const { return threadResult_.load(); }

    // Results stored so far, and results refused (malformed, or not all of their files written).
    [[nodiscard]] unsigned ResultsStored() const { return stored_.load(); }
    [[nodiscard]] unsigned ResultsRefused() const { return refused_.load(); }

private:
    void Run(std::stop_token stop, DiagnosticsContext context, DeviceEndpoint endpoint);
    [[nodiscard]] bool StoreNext(const DiagnosticsContext& context, TcpLink& link);

    std::function<void()> ended_;
    std::atomic<bool> running_{false};
    std::atomic<int> threadResult_{0};
    std::atomic<unsigned> stored_{0};
    std::atomic<unsigned> refused_{0};
    std::jthread thread_; // last: joined before the members it uses go
};

} // namespace orvane

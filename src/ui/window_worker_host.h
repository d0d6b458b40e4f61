#pragma once
// The window side of a worker: a window (the progress dialog, the apply-to-others and the
// capture-image dialogs) derives from it and is the WorkerHost of the worker it runs on a
// thread of its own, and of any other thread that reports to it.
//
// Every call from a worker is carried to the GUI thread and returns after the window has
// carried it out there (a call on the GUI thread runs at once); texts are copied before the
// call returns. The window says what each call means to it by overriding the Show... hooks,
// which run on the GUI thread. Message boxes are the program's warning box, owned by the
// window. The stop request is an atomic flag, set on the GUI thread.
//
// The worker's body runs guarded: what escapes it becomes the message "Internal error in
// <what>: <text>" and the worker ends as one that finished. A body that returns without
// Finish is finished by the host, so its window never waits for it.
//
// A window that must stop a worker asks it (RequestStop) and closes once the worker has
// finished. Its destructor calls EndWorker() first, before its own members go.

#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/worker_host.h"
#include "ui/gui_caller.h"

class QColor;
class QWidget;

namespace orvane::ui {

class WindowWorkerHost : public WorkerHost {
public:
    // `window` owns the message boxes. Create the host on the GUI thread.
    explicit WindowWorkerHost(QWidget& window) : window_(window) {}
    ~WindowWorkerHost() override;
    WindowWorkerHost(const WindowWorkerHost&) = delete;
    WindowWorkerHost& operator=(const WindowWorkerHost&) = delete;

    // On the GUI thread: runs `body` on a thread of its own; `what` names it in the message of
    // an internal error. A worker that finished before is waited for first.
    void StartWorker(std::string what, std::function<void(WorkerHost&)> body);
    // A worker runs (m_bRunning): from StartWorker until it finished.
    [[nodiscard]] bool Running() const { return running_; }
    // On the GUI thread: the worker should stop at its next stop point.
    void RequestStop() { stopRequested_ = true; }
    // On the GUI thread, once the worker has finished: waits for its thread, which only
    // returns after Finish.
    void JoinWorker();
    // On the GUI thread, for the window's destructor: asks the worker to stop, drops whatever
    // it still asks of the window, and waits for its thread.
    void EndWorker();

    // WorkerHost, from any thread.
    void SetCaption(std::string_view caption) final;
    void SetStatusLine(int line, std::string_view text, Colour colour) final;
    void SetMarquee(bool on) final;
    void SetProgressRange(std::uint16_t upper) final;
    void SetProgressPosition(int position) final;
    void EnableStop(bool enabled) final;
    [[nodiscard]] bool StopRequested() const final { return stopRequested_; }
    void MessageBox(std::string_view text) final;
    void AppendOutputLine(std::string_view line) final;
    void Finish() final;

protected:
    // What the window shows for each call, on the GUI thread; by default nothing. A status line
    // that ends in a failure code carries the code's reason after it.
    virtual void ShowCaption(const QString& /*caption*/) {}
    virtual void ShowStatusLine(int /*line*/, const QString& /*text*/, const QColor& /*colour*/) {}
    virtual void ShowMarquee(bool /*on*/) {}
    virtual void ShowProgressRange(int /*upper*/) {}
    virtual void ShowProgressPosition(int /*position*/) {}
    virtual void ShowStopEnabled(bool /*enabled*/) {}
    virtual void ShowOutputLine(const QString& /*line*/) {}
    // The worker has finished (Running() is false already): the window closes, or takes up
    // the worker's results.
    virtual void WorkerFinished() {}

private:
    QWidget& window_;
    GuiCaller gui_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::thread worker_;
};

} // namespace orvane::ui

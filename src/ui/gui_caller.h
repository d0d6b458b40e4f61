#pragma once
// Carries calls from any thread to the GUI thread and returns once they ran there: a blocking
// queued call (Qt::BlockingQueuedConnection) from another thread, a direct call on the GUI
// thread. The GUI thread never waits on the callers, so the calls cannot deadlock.
//
// Close() ends the carrying: later calls are dropped, and a call still waiting for the GUI
// thread is let go without running. After it the owner may wait for the threads that call it
// (a window being destroyed while a worker runs) without waiting on itself.

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane::ui {

class GuiCaller {
public:
    // Create it on the GUI thread.
    GuiCaller();
    ~GuiCaller();
    GuiCaller(const GuiCaller&) = delete;
    GuiCaller& operator=(const GuiCaller&) = delete;

    // Runs `call` on the GUI thread and returns after it ran (or was dropped).
    void Call(const std::function<void()>& call);

    // On the GUI thread: drops every later call and lets go of the calls waiting; returns once
    // no call is under way.
    void Close();

private:
    // The calls are queued to this object alone, so closing takes back only theirs.
    std::unique_ptr<QObject> anchor_;
    std::mutex mutex_;
    std::condition_variable idle_;
    int underWay_ = 0;
    bool closed_ = false;
};

} // namespace orvane::ui

#include "ui/gui_caller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>

namespace orvane::ui {

GuiCaller::GuiCaller() : anchor_(std::make_unique<QObject>()) {}

GuiCaller::~GuiCaller() {
    Close();
}

void GuiCaller::Call(const std::function<void()>& call) {
    const bool onGui = QThread::currentThread() == anchor_->thread();
    {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return;
        if (!onGui)
            ++underWay_;
    }
    if (onGui) {
        call();
        return;
    }
    // Returns after the GUI thread ran the call, or once Close() took the queued call back
    // (the end of a queued call lets its caller go, whether it ran or not).
    QMetaObject::invokeMethod(anchor_.get(), call, Qt::BlockingQueuedConnection);
    const std::lock_guard lock(mutex_);
    --underWay_;
    idle_.notify_all();
}

void GuiCaller::Close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    while (underWay_ > 0) {
        lock.unlock();
        // A call that is about to be queued is taken back on the next round.
        QCoreApplication::removePostedEvents(anchor_.get(), QEvent::MetaCall);
        lock.lock();
        idle_.wait_for(lock, std::chrono::milliseconds(10), [this] { return underWay_ == 0; });
    }
}

} // namespace orvane::ui

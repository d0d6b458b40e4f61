#include "app/auto_refresh.h"

#include <algorithm>
#include <atomic>

#include "core/guarded_run.h"

namespace orvane::app {

// The watch's host: it shows nothing (the window shows each cycle's outcome instead) and
// carries the stop request.
class CAutoRefresh::Host final : public WorkerHost {
public:
    void SetCaption(std::string_view /*caption*/) override {}
    void SetStatusLine(int /*line*/, std::string_view /*text*/, Colour /*colour*/) override {}
    void SetMarquee(bool /*on*/) override {}
    void SetProgressRange(std::uint16_t /*upper*/) override {}
    void SetProgressPosition(int /*position*/) override {}
    void EnableStop(bool /*enabled*/) override {}
    [[nodiscard]] bool StopRequested() const override { return stop; }
    // A watch that runs for hours never stops for a box: what goes wrong shows in the list.
    void MessageBox(std::string_view /*text*/) override {}
    void LogErrorLine(std::string_view /*line*/) override {}
    void AppendOutputLine(std::string_view /*line*/) override {}
    void Finish() override {}

    std::atomic<bool> stop{false};
};

CAutoRefresh::CAutoRefresh(std::function<std::unique_ptr<SiteWatch>()> makeWatch,
                           std::function<void(const SiteWatch&, const WatchCycle&)> onCycle,
                           QObject* parent)
    : QObject(parent), makeWatch_(std::move(makeWatch)), onCycle_(std::move(onCycle)),
      host_(std::make_unique<Host>()) {
    thread_ = std::thread([this] { Loop(); });
}

CAutoRefresh::~CAutoRefresh() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        UpdateStop();
    }
    changed_.notify_all();
    gui_.Close(); // a cycle waiting for the window is let go
    thread_.join();
}

void CAutoRefresh::UpdateStop() {
    if (!Wanted() || renew_)
        host_->stop = true;
}

void CAutoRefresh::SetOn(bool on, std::chrono::seconds interval) {
    {
        const std::lock_guard lock(mutex_);
        if (on && on_ && interval != interval_)
            host_->stop = true; // the next run keeps the new interval
        on_ = on;
        interval_ = std::max(interval, kMinimumWatchInterval);
        UpdateStop();
    }
    changed_.notify_all();
}

bool CAutoRefresh::On() const {
    const std::lock_guard lock(mutex_);
    return on_;
}

void CAutoRefresh::Renew() {
    {
        const std::lock_guard lock(mutex_);
        renew_ = true;
        UpdateStop();
    }
    changed_.notify_all();
}

void CAutoRefresh::Pause() {
    const std::lock_guard lock(mutex_);
    ++pauses_;
    UpdateStop();
}

void CAutoRefresh::Resume() {
    {
        const std::lock_guard lock(mutex_);
        if (pauses_ > 0)
            --pauses_;
    }
    changed_.notify_all();
}

void CAutoRefresh::WaitParked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !cycling_; });
}

bool CAutoRefresh::Cycling() const {
    const std::lock_guard lock(mutex_);
    return cycling_;
}

void CAutoRefresh::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || Wanted(); });
        if (quit_)
            return;
        cycling_ = true;
        host_->stop = false;
        const bool renew = renew_ || watch_ == nullptr;
        renew_ = false;
        const std::chrono::seconds interval = interval_;
        lock.unlock();

        if (renew) {
            watch_.reset();
            gui_.Call([this] { watch_ = makeWatch_(); });
        }
        bool failed = watch_ == nullptr;
        if (!failed) {
            failed = CatchInternalError("Auto Refresh", [this, interval] {
                         watch_->Run(*host_, interval, [this](const WatchCycle& cycle) {
                             gui_.Call([this, &cycle] {
                                 // A cycle of a watch being renewed is not taken up.
                                 {
                                     const std::lock_guard guard(mutex_);
                                     if (renew_ || quit_)
                                         return;
                                 }
                                 onCycle_(*watch_, cycle);
                             });
                         });
                     }).has_value();
        }

        lock.lock();
        cycling_ = false;
        if (failed && !quit_) {
            on_ = false; // the toggle goes off rather than failing again every interval
            renew_ = true;
        }
        changed_.notify_all();
        QMetaObject::invokeMethod(
            this,
            [this, failed] {
                if (failed)
                    emit Failed();
                emit Parked();
            },
            Qt::QueuedConnection);
    }
}

} // namespace orvane::app

#pragma once
// CAutoRefresh: the window's watch of the site, on a thread of its own. While it is on and not
// paused, the thread runs a SiteWatch cycle every interval; after each cycle the window takes
// up its outcome on the GUI thread (a blocking call: the watch waits meanwhile and its state
// may be read). The GUI thread never waits for the watch thread while it runs.
//
// A command that uses the network pauses the watch and resumes it when it is done (PauseGuard);
// its worker waits for the cycle under way to end (WaitParked), so the two never share the
// terminals' port. Renew() starts the watch over from the device list as it stands (after the
// list was replaced or devices deleted); the cycle under way is dropped, not taken up.

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "discovery/site_watch.h"
#include "ui/gui_caller.h"

namespace orvane::app {

class CAutoRefresh final : public QObject {
    Q_OBJECT
public:
    // `makeWatch` creates the watch, seeded from the device list, on the GUI thread when the
    // watch (re)starts; `onCycle` takes up a cycle's outcome on the GUI thread.
    CAutoRefresh(std::function<std::unique_ptr<SiteWatch>()> makeWatch,
                 std::function<void(const SiteWatch&, const WatchCycle&)> onCycle,
                 QObject* parent = nullptr);
    // Ends the watch thread (waiting for a cycle under way to see its stop request).
    ~CAutoRefresh() override;

    // On the GUI thread: turns the watch on (cycles every `interval`) or off.
    void SetOn(bool on, std::chrono::seconds interval);
    [[nodiscard]] bool On() const;
    // On the GUI thread: the next cycle starts from a new watch.
    void Renew();
    // On the GUI thread: no cycle runs between Pause and its Resume (they nest).
    void Pause();
    void Resume();
    // From any thread but the GUI's: returns once no cycle is under way.
    void WaitParked();
    // A cycle is under way (the window should not close before it ended).
    [[nodiscard]] bool Cycling() const;

    // Pauses the watch for its lifetime.
    class PauseGuard {
    public:
        explicit PauseGuard(CAutoRefresh& watch) : watch_(watch) { watch_.Pause(); }
        ~PauseGuard() { watch_.Resume(); }
        PauseGuard(const PauseGuard&) = delete;
        PauseGuard& operator=(const PauseGuard&) = delete;

    private:
        CAutoRefresh& watch_;
    };

signals:
    // A cycle under way has ended and the watch waits (off, paused, or ending).
    void Parked();
    // The watch failed and turned itself off.
    void Failed();

private:
    class Host;
    void Loop();
    // Under mutex_: whether the watch should run cycles now.
    bool Wanted() const { return on_ && pauses_ == 0 && !quit_; }
    // Under mutex_: tells a running watch to stop at its next stop point when it should not run.
    void UpdateStop();

    std::function<std::unique_ptr<SiteWatch>()> makeWatch_;
    std::function<void(const SiteWatch&, const WatchCycle&)> onCycle_;
    std::unique_ptr<Host> host_;
    ui::GuiCaller gui_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool on_ = false;
    int pauses_ = 0;
    bool quit_ = false;
    bool renew_ = true;
    bool cycling_ = false;
    std::chrono::seconds interval_{kDefaultWatchInterval};
    std::unique_ptr<SiteWatch> watch_; // used by the thread while it cycles
    std::thread thread_;
};

} // namespace orvane::app

#pragma once
// SIGTERM and SIGHUP (logout, `kill`, systemd) close the window as its close button does, so
// that the program ends through its event loop: a running worker is asked to stop first, and
// the routes the program added leave the routing table with the window. The handler only
// writes a byte to a pipe; a socket notifier turns the byte into the close on the GUI thread.
// A second signal of the same kind ends the program at once.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "core/fd.h"

namespace orvane::app {

class CCloseOnSignal final : public QObject {
    Q_OBJECT
public:
    // `close` runs on the GUI thread when one of the signals came. One object at a time.
    explicit CCloseOnSignal(std::function<void()> close, QObject* parent = nullptr);
    ~CCloseOnSignal() override; // the previous handling of the signals returns

    CCloseOnSignal(const CCloseOnSignal&) = delete;
    CCloseOnSignal& operator=(const CCloseOnSignal&) = delete;

private:
    void SignalArrived();

    std::function<void()> m_close;
    Fd m_read;
    Fd m_write;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace orvane::app

/*
 * Carries a signal from its handler to the event loop through a pipe. OnSignal writes to the pipe,
 * the notifier sees it readable, and SignalArrived empties it and calls the close function. The
 * handler finds the pipe through a global descriptor, set before the handlers are installed and
 * cleared after they are removed.
 */
#include "app/close_on_signal.h"

#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace orvane::app {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_writeFd = -1;
struct sigaction g_previous[std::size(kSignals)]{};

void OnSignal(int signal) {
    const char byte = static_cast<char>(signal);
    // write may change errno under the code that was interrupted.
    const int saved = errno;
    (void)!::write(g_writeFd, &byte, 1);
    errno = saved;
}

} // namespace

CCloseOnSignal::CCloseOnSignal(std::function<void()> close, QObject* parent)
    : QObject(parent), m_close(std::move(close)) {
    int fds[2] = {-1, -1};
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the drain loop ends once
    // the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default action
    m_read = Fd(fds[0]);
    m_write = Fd(fds[1]);
    g_writeFd = m_write.Get();
    m_notifier = std::make_unique<QSocketNotifier>(m_read.Get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CCloseOnSignal::SignalArrived);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART; // the second one takes the default action
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

CCloseOnSignal::~CCloseOnSignal() {
    if (!m_write.Valid())
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeFd = -1;
    m_notifier.reset(); // before the descriptor it watches is closed
}

void CCloseOnSignal::SignalArrived() {
    char bytes[16];
    // Several signals may be waiting; they end in one call of m_close.
    while (::read(m_read.Get(), bytes, sizeof bytes) > 0) {
    }
    if (m_close)
        m_close();
}

} // namespace orvane::app

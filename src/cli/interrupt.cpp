/*
 * Turns the first stop signal into a recorded number and a stop request to the registered
 * ConsoleHost. InterruptWatch installs the handler and later restores the earlier ones, while
 * StopOnInterrupt registers one host for as long as its worker runs. The two share the globals of
 * this file with the handler, so a second live object of either kind would overwrite the state of
 * the first.
 */
#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace orvane::cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_signal = 0;
bool g_signalEnds = false;
std::atomic<ConsoleHost*> g_host{nullptr};
std::atomic<const char*> g_note{""};
struct sigaction g_previous[std::size(kSignals)]{};
// A load that took a lock could deadlock inside the signal handler.
static_assert(std::atomic<ConsoleHost*>::is_always_lock_free);

void OnSignal(int signal) {
    // The first signal stays: SIGTERM after SIGINT still leaves SIGINT's number.
    if (g_signal == 0)
        g_signal = signal;
    if (ConsoleHost* host = g_host.load()) {
        const char* note = g_note.load();
        (void)!::write(STDERR_FILENO, note, std::strlen(note));
        host->RequestStop();
    }
}

} // namespace

InterruptWatch::InterruptWatch() {
    g_signal = 0;
    g_signalEnds = false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESETHAND | SA_RESTART; // the second one takes the default action
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

InterruptWatch::~InterruptWatch() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
}

int InterruptWatch::Signal() {
    return g_signal;
}

bool InterruptWatch::SignalEndsCommand() {
    return g_signalEnds;
}

StopOnInterrupt::StopOnInterrupt(ConsoleHost& host, const char* note, Meaning meaning) {
    if (meaning == Meaning::Ends)
        g_signalEnds = true;
    // The note is stored before the host because the handler reads it as soon as it finds a host.
    g_note.store(note);
    g_host.store(&host);
    if (g_signal != 0) // it came before the worker started
        host.RequestStop();
}

StopOnInterrupt::~StopOnInterrupt() {
    g_host.store(nullptr);
}

} // namespace orvane::cli

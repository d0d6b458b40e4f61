#include "cli/interrupt.h"

#include <csignal>
#include <unistd.h>

namespace orvane::cli {
namespace {

ConsoleHost* g_host = nullptr;
struct sigaction g_previous {};

void OnInterrupt(int) {
    static const char kNote[] = "\nStopping after the current device; Ctrl-C again quits.\n";
    (void)!::write(STDERR_FILENO, kNote, sizeof kNote - 1);
    if (g_host)
        g_host->RequestStop();
}

} // namespace

StopOnInterrupt::StopOnInterrupt(ConsoleHost& host) {
    g_host = &host;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART; // the second Ctrl-C takes the default action
    sigaction(SIGINT, &action, &g_previous);
}

StopOnInterrupt::~StopOnInterrupt() {
    sigaction(SIGINT, &g_previous, nullptr);
    g_host = nullptr;
}

} // namespace orvane::cli

#include "cli/interrupt.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace orvane::cli {
namespace {

ConsoleHost* g_host = nullptr;
const char* g_note = "";
std::size_t g_noteLength = 0;
struct sigaction g_previous {};

void OnInterrupt(int) {
    (void)!::write(STDERR_FILENO, g_note, g_noteLength);
    if (g_host)
        g_host->RequestStop();
}

} // namespace

StopOnInterrupt::StopOnInterrupt(ConsoleHost& host, const char* note) {
    g_host = &host;
    g_note = note;
    g_noteLength = std::strlen(note);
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

#pragma once
// The few texts of a worker that read differently in the window and on the command line.

#include <string>
#include <string_view>

#include "core/worker_host.h"

namespace orvane {

// "To stop the process, press the Stop button." in the window, "Press Ctrl-C to stop." on the
// command line.
std::string_view StopHint(TextVoice voice);

// "N <plural>" in the window, as the system writes its counts whatever N is; on the command line
// "1 <singular>" and "N <plural>" otherwise.
std::string CountText(TextVoice voice, long long n, std::string_view singular,
                      std::string_view plural);

} // namespace orvane

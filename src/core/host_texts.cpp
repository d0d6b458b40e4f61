/*
 * Picks the wording of a text by the voice it is meant for.
 */
#include "core/host_texts.h"

namespace orvane {

std::string_view StopHint(TextVoice voice) {
    return voice == TextVoice::Window ? "To stop the process, press the Stop button."
                                      : "Press Ctrl-C to stop.";
}

std::string CountText(TextVoice voice, long long n, std::string_view singular,
                      std::string_view plural) {
    // For n = 1 the window says "1 devices", the command line "1 device"; 0 takes the plural in
    // both.
    const bool one = voice == TextVoice::CommandLine && n == 1;
    return std::to_string(n) + " " + std::string(one ? singular : plural);
}

} // namespace orvane

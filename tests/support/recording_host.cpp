/*
 * Turns each display call of a worker into one line of text. The overrides format their arguments
 * and go through Record, which stores the line and then runs the test's hook on the calling
 * thread.
 */
#include "support/recording_host.h"

#include <cstdio>

namespace orvane {

void RecordingHost::Record(std::string line) {
    transcript_.push_back(std::move(line));
    // Runs after the line is stored, so the hook already finds it at the end of Transcript().
    if (onRecord)
        onRecord(*this, transcript_.back());
}

void RecordingHost::SetCaption(std::string_view caption) {
    Record("caption " + std::string(caption));
}

void RecordingHost::SetStatusLine(int line, std::string_view text, Colour colour) {
    std::string entry = "line" + std::to_string(line);
    if (colour != kColourBlack) {
        char rgb[16];
        // Red is the lowest byte: 0x0000FF becomes " #ff0000".
        std::snprintf(rgb, sizeof rgb, " #%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                      (colour >> 16) & 0xFF);
        entry += rgb;
    }
    Record(entry + ": " + std::string(text));
}

void RecordingHost::SetMarquee(bool on) {
    Record(on ? "marquee on" : "marquee off");
}

void RecordingHost::SetProgressRange(std::uint16_t upper) {
    Record("range 0.." + std::to_string(upper));
}

void RecordingHost::SetProgressPosition(int position) {
    Record("position " + std::to_string(position));
}

void RecordingHost::EnableStop(bool enabled) {
    Record(enabled ? "stop enabled" : "stop disabled");
}

void RecordingHost::MessageBox(std::string_view text) {
    Record("message: " + std::string(text));
}

void RecordingHost::AppendOutputLine(std::string_view line) {
    Record("output: " + std::string(line));
}

void RecordingHost::LogErrorLine(std::string_view line) {
    Record("log: " + std::string(line));
}

void RecordingHost::Finish() {
    // Set before recording, so a hook called for "finish" already sees Finished() return true.
    finished_ = true;
    Record("finish");
}

} // namespace orvane

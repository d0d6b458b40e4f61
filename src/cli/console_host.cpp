/*
 * Prints a worker's status, messages and results on two streams. MessageBox, AppendOutputLine and
 * LogErrorLine each erase the live line, print, then draw it again from current_, upper_ and
 * position_, because both streams may share one terminal. liveShown_ records whether that line is
 * on screen, so nothing is redrawn before a first status text.
 */
#include "cli/console_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace orvane {
namespace {

std::size_t TerminalWidth(std::FILE* f) {
    winsize ws{};
    if (ioctl(fileno(f), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    // Reached when the stream is no terminal or reports zero columns; a width of 0 would make
    // width - 1 in DrawLiveLine wrap round.
    return 80;
}

} // namespace

ConsoleHost::ConsoleHost(std::FILE* out, std::FILE* err)
    : ConsoleHost(out, err, isatty(fileno(err)) != 0) {}

ConsoleHost::ConsoleHost(std::FILE* out, std::FILE* err, bool live)
    : out_(out), err_(err), live_(live) {}

ConsoleHost::~ConsoleHost() {
    ClearLiveLine();
}

void ConsoleHost::ClearLiveLine() {
    if (!liveShown_)
        return;
    std::fputs("\r\x1b[K", err_);
    std::fflush(err_);
    liveShown_ = false;
}

void ConsoleHost::DrawLiveLine() {
    std::string text;
    // Position 3 of 10 gives "[3/10] "; while no range is set the bound is 0 and the count is left
    // out.
    if (counted_ && upper_ > 0)
        text = "[" + std::to_string(position_) + "/" + std::to_string(upper_) + "] ";
    text += current_;
    // A line longer than the terminal would wrap, and only its last row could be rewritten.
    const std::size_t width = TerminalWidth(err_);
    if (text.size() >= width)
        text.resize(width - 1);
    std::fprintf(err_, "\r\x1b[K%s", text.c_str());
    std::fflush(err_);
    liveShown_ = true;
}

void ConsoleHost::SetCaption(std::string_view) {}

void ConsoleHost::SetStatusLine(int, std::string_view text, Colour) {
    if (!statusShown_)
        return;
    // Stored before the live test, because DrawLiveLine takes its text from here.
    current_.assign(text);
    if (live_) {
        DrawLiveLine();
        return;
    }
    if (text == lastOutput_)
        return; // printed already, as an output line
    std::fprintf(err_, "%s\n", current_.c_str());
    std::fflush(err_);
}

void ConsoleHost::SetMarquee(bool on) {
    counted_ = !on;
    if (live_ && liveShown_)
        DrawLiveLine();
}

void ConsoleHost::SetProgressRange(std::uint16_t upper) {
    upper_ = upper;
    // A new range counts from 0 again, and shows with the next draw.
    position_ = 0;
}

void ConsoleHost::SetProgressPosition(int position) {
    position_ = position;
    if (live_ && liveShown_)
        DrawLiveLine();
}

void ConsoleHost::EnableStop(bool) {}

void ConsoleHost::MessageBox(std::string_view text) {
    ++messages_;
    const bool redraw = liveShown_;
    ClearLiveLine();
    std::fprintf(err_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(err_);
    if (redraw)
        DrawLiveLine();
}

void ConsoleHost::AppendOutputLine(std::string_view line) {
    lastOutput_.assign(line);
    const bool redraw = liveShown_;
    ClearLiveLine();
    std::fprintf(out_, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(out_);
    if (redraw)
        DrawLiveLine();
}

void ConsoleHost::LogErrorLine(std::string_view line) {
    const bool redraw = liveShown_;
    ClearLiveLine();
    std::fprintf(err_, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(err_);
    if (redraw)
        DrawLiveLine();
}

void ConsoleHost::Finish() {
    // Without this a status set after Finish would still carry the old count.
    counted_ = false;
    ClearLiveLine();
}

} // namespace orvane

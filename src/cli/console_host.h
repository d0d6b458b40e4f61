#pragma once
// The WorkerHost of the command line. Status lines go to the error stream: on a terminal as
// one line that is rewritten in place (with the progress count when there is one), otherwise
// one plain line per status change. Output lines go to the output stream, messages to the
// error stream, each on a line of its own. A plain status line that repeats the latest output
// line (a worker appends a line, then shows it as its status) is not printed: no line appears on
// both streams.

#include <atomic>
#include <cstdio>
#include <string>

#include "core/worker_host.h"

namespace orvane {

class ConsoleHost final : public WorkerHost {
public:
    // `live` selects the rewritten line; by default it is used when `err` is a terminal.
    explicit ConsoleHost(std::FILE* out = stdout, std::FILE* err = stderr);
    ConsoleHost(std::FILE* out, std::FILE* err, bool live);
    ~ConsoleHost() override;

    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    // Sets the stop request. Safe to call from a signal handler.
    void RequestStop() { stopRequested_.store(true); }
    // How many messages the worker showed.
    int MessagesShown() const { return messages_; }
    // Whether status lines are printed (the default). A command that does one exchange and
    // prints its result turns them off, so its output is only the result and its messages.
    void ShowStatusLines(bool shown) { statusShown_ = shown; }

    TextVoice Voice() const override { return TextVoice::CommandLine; }
    void SetCaption(std::string_view caption) override;
    void SetStatusLine(int line, std::string_view text, Colour colour) override;
    void SetMarquee(bool on) override;
    void SetProgressRange(std::uint16_t upper) override;
    void SetProgressPosition(int position) override;
    void EnableStop(bool enabled) override;
    [[nodiscard]] bool StopRequested() const override { return stopRequested_.load(); }
    void MessageBox(std::string_view text) override;
    void AppendOutputLine(std::string_view line) override;
    // To the error stream, as it is; not counted as a message.
    void LogErrorLine(std::string_view line) override;
    void Finish() override;

private:
    void ClearLiveLine();
    void DrawLiveLine();

    std::FILE* out_;
    std::FILE* err_;
    bool live_;
    bool liveShown_ = false;
    bool statusShown_ = true;
    std::string current_;    // the latest status text
    std::string lastOutput_; // the latest output line
    bool counted_ = false;   // a counted phase is running (no marquee)
    int upper_ = 0;
    int position_ = 0;
    int messages_ = 0;
    std::atomic<bool> stopRequested_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

} // namespace orvane

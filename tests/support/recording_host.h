#pragma once
// A WorkerHost that keeps every call as one line of a transcript, in call order, so that a
// test can compare what a worker showed with the expected sequence. It never blocks: a
// message box is answered at once.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/worker_host.h"

namespace orvane {

class RecordingHost final : public WorkerHost {
public:
    // Transcript lines:
    //   caption TEXT | lineN: TEXT | lineN #rrggbb: TEXT (a colour other than black)
    //   marquee on|off | range 0..N | position N | stop enabled|disabled
    //   message: TEXT | output: TEXT | log: TEXT | finish
    const std::vector<std::string>& Transcript() const { return transcript_; }

    // Adds a line of the caller's own (view hooks use it to join the same transcript).
    void Record(std::string line);

    // Sets the stop request, as the Stop button does; safe from any thread.
    void RequestStop() { stopRequested_.store(true); }
    bool Finished() const { return finished_; }

    // Called after each line is recorded; a test can request a stop at a chosen moment.
    std::function<void(RecordingHost&, const std::string&)> onRecord;

    // The voice the worker is asked to speak in; the window's by default.
    TextVoice voice = TextVoice::Window;
    TextVoice Voice() const override { return voice; }

    void SetCaption(std::string_view caption) override;
    void SetStatusLine(int line, std::string_view text, Colour colour) override;
    void SetMarquee(bool on) override;
    void SetProgressRange(std::uint16_t upper) override;
    void SetProgressPosition(int position) override;
    void EnableStop(bool enabled) override;
    [[nodiscard]] bool StopRequested() const override { return stopRequested_.load(); }
    void MessageBox(std::string_view text) override;
    void AppendOutputLine(std::string_view line) override;
    void LogErrorLine(std::string_view line) override;
    void Finish() override;

private:
    std::vector<std::string> transcript_;
    std::atomic<bool> stopRequested_{false};
    bool finished_ = false;
};

} // namespace orvane

#pragma once
// The reason after a result code. The program's messages show a failure as a bare number after
// ": " (as "Cannot search devices: %d" does); the command line keeps each message as it is and
// adds a short plain reason after it in parentheses.

#include <string>
#include <string_view>

#include "cli/console_host.h"
#include "core/message_reason.h"
#include "core/worker_host.h"

namespace orvane::cli {

// " (reason)" for a named result code, else empty.
std::string ReasonSuffix(int code);

// A worker's host for the console: everything goes to `console` as it is, except that a
// message ending in a result code gets its reason.
class ReasonHost final : public WorkerHost {
public:
    explicit ReasonHost(ConsoleHost& console) : console_(console) {}

    TextVoice Voice() const override { return console_.Voice(); }
    void SetCaption(std::string_view caption) override { console_.SetCaption(caption); }
    void SetStatusLine(int line, std::string_view text, Colour colour) override {
        console_.SetStatusLine(line, text, colour);
    }
    void SetMarquee(bool on) override { console_.SetMarquee(on); }
    void SetProgressRange(std::uint16_t upper) override { console_.SetProgressRange(upper); }
    void SetProgressPosition(int position) override { console_.SetProgressPosition(position); }
    void EnableStop(bool enabled) override { console_.EnableStop(enabled); }
    [[nodiscard]] bool StopRequested() const override { return console_.StopRequested(); }
    void MessageBox(std::string_view text) override { console_.MessageBox(WithReason(text)); }
    void AppendOutputLine(std::string_view line) override { console_.AppendOutputLine(line); }
    void LogErrorLine(std::string_view line) override { console_.LogErrorLine(line); }
    void Finish() override { console_.Finish(); }

private:
    ConsoleHost& console_;
};

} // namespace orvane::cli

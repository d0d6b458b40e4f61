/*
 * Runs one worker body at a time on its own thread and carries its reports to the window's hooks
 * through gui_. Text is converted on the calling thread, then handed over by reference, which
 * holds because the call waits for the hook. StartWorker sets running_, and Finish or EndWorker
 * clears it; the thread is joined separately.
 */
#include "ui/window_worker_host.h"

#include <QColor>

#include "core/guarded_run.h"
#include "core/message_reason.h"
#include "ui/qt_text.h"
#include "ui/warning_box.h"

namespace orvane::ui {

WindowWorkerHost::~WindowWorkerHost() {
    EndWorker();
}

void WindowWorkerHost::StartWorker(std::string what, std::function<void(WorkerHost&)> body) {
    if (running_)
        return; // one worker at a time: the window lets no second one start
    // A finished thread stays joinable, and assigning over a joinable std::thread would terminate
    // the program.
    JoinWorker();
    stopRequested_ = false;
    running_ = true;
    worker_ = std::thread([this, what = std::move(what), body = std::move(body)] {
        (void)RunGuarded(*this, what, [this, &body] { body(*this); });
        // A worker that returned without Finish still ends.
        if (running_)
            Finish();
    });
}

void WindowWorkerHost::JoinWorker() {
    if (!running_ && worker_.joinable())
        worker_.join();
}

void WindowWorkerHost::EndWorker() {
    stopRequested_ = true;
    // Closed before the join: a worker waiting for this thread to run its call would otherwise
    // never end.
    gui_.Close();
    if (worker_.joinable())
        worker_.join();
    running_ = false;
}

void WindowWorkerHost::SetCaption(std::string_view caption) {
    const QString copy = ToQString(caption);
    gui_.Call([this, &copy] { ShowCaption(copy); });
}

void WindowWorkerHost::SetStatusLine(int line, std::string_view text, Colour colour) {
    // Counts end in a number too: only a failure code gets its reason.
    const std::optional<int> code = MessageCode(text);
    // With code -3 the reason is added; with 12, or no code, the text passes unchanged.
    const QString copy = ToQString(code && *code < 0 ? WithReason(text) : std::string(text));
    const QColor shown = ToQColor(colour);
    gui_.Call([this, line, &copy, &shown] { ShowStatusLine(line, copy, shown); });
}

void WindowWorkerHost::SetMarquee(bool on) {
    gui_.Call([this, on] { ShowMarquee(on); });
}

void WindowWorkerHost::SetProgressRange(std::uint16_t upper) {
    gui_.Call([this, upper] { ShowProgressRange(upper); });
}

void WindowWorkerHost::SetProgressPosition(int position) {
    gui_.Call([this, position] { ShowProgressPosition(position); });
}

void WindowWorkerHost::EnableStop(bool enabled) {
    gui_.Call([this, enabled] { ShowStopEnabled(enabled); });
}

void WindowWorkerHost::MessageBox(std::string_view text) {
    const QString copy = ToQString(text);
    gui_.Call([this, &copy] { WarningBox(&window_, copy); });
}

void WindowWorkerHost::AppendOutputLine(std::string_view line) {
    const QString copy = ToQString(line);
    gui_.Call([this, &copy] { ShowOutputLine(copy); });
}

void WindowWorkerHost::Finish() {
    gui_.Call([this] {
        // Since the call waits, the worker's check after its body sees this and does not finish
        // twice.
        running_ = false;
        WorkerFinished();
    });
}

} // namespace orvane::ui

#pragma once
// CProgressDialog: the window behind every long operation. It runs the operation's worker on
// a thread of its own and is the worker's WorkerHost: three status lines with their colours,
// a progress bar (marquee or a 16-bit count), a Stop button, message boxes.
//
// Threads: a call from the worker is carried to the GUI thread with a blocking queued call,
// so it returns once the dialog has carried it out; a call on the GUI thread runs at once.
// The GUI thread never waits for the worker: Stop only sets the atomic stop flag, and the
// dialog closes when the worker finishes. The close box, Alt+F4 and Enter do nothing while
// the worker runs; Escape is a press of Stop.

#include <QDialog>
#include <atomic>
#include <functional>
#include <thread>

#include "core/worker_host.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvane::app {

class CProgressDialog final : public QDialog, public WorkerHost {
    Q_OBJECT
public:
    using WorkerRoutine = std::function<void(WorkerHost&)>;

    CProgressDialog(QWidget* owner, WorkerRoutine worker);
    // Waits for the worker's thread, which has finished by the time the dialog closes.
    ~CProgressDialog() override;
    CProgressDialog(const CProgressDialog&) = delete;
    CProgressDialog& operator=(const CProgressDialog&) = delete;

    // Modal mode: the owner is blocked, the worker starts once the dialog runs, and this
    // returns after the worker has closed the dialog.
    void RunModal();
    // Background mode: shows the dialog, starts the worker and returns; the dialog deletes
    // itself once the worker has closed it.
    void RunInBackground();

    // Stop: asks a running worker to stop (Stop greys), else closes the dialog.
    void RequestStopOrClose();
    [[nodiscard]] bool Running() const { return m_bRunning; }

    QPushButton* StopButton() const { return m_stop; }
    QLabel* StatusLabel(int line) const;
    QProgressBar* ProgressBar() const { return m_progress; }

    // WorkerHost
    void SetCaption(std::string_view caption) override;
    void SetStatusLine(int line, std::string_view text, Colour colour) override;
    void SetMarquee(bool on) override;
    void SetProgressRange(std::uint16_t upper) override;
    void SetProgressPosition(int position) override;
    void EnableStop(bool enabled) override;
    [[nodiscard]] bool StopRequested() const override { return m_bStopRequested; }
    void MessageBox(std::string_view text) override;
    void AppendOutputLine(std::string_view line) override;
    void Finish() override;

signals:
    // A line for the troubleshooting output list (on the GUI thread).
    void OutputLine(const QString& line);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void StartWorker();
    void CloseNow();
    // Runs `call` on the GUI thread and returns after it ran.
    void OnGui(const std::function<void()>& call);

    WorkerRoutine m_pfnWorker;
    bool m_bAutoStart = true;
    bool m_bClosing = false;
    int m_upper = 100;
    bool m_marquee = false;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopRequested{false};
    QLabel* m_icon;
    QLabel* m_lines[3];
    QProgressBar* m_progress;
    QPushButton* m_stop;
    std::thread m_worker; // joined by the destructor
};

} // namespace orvane::app

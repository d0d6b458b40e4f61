#pragma once
// CProgressDialog: the window behind every long operation. It runs the operation's worker on
// a thread of its own and is the worker's WorkerHost: three status lines with their colours,
// a progress bar (marquee or a 16-bit count), a Stop button, message boxes.
//
// Threads: the window-side worker host carries the worker's calls to the GUI thread. The GUI
// thread never waits for the worker: Stop only sets the atomic stop flag, and the dialog
// closes when the worker finishes. The close box, Alt+F4 and Enter do nothing while the
// worker runs; Escape is a press of Stop.

#include <QDialog>
#include <functional>
#include <string>

#include "ui/window_worker_host.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvane::app {

class CProgressDialog final : public QDialog, public ui::WindowWorkerHost {
    Q_OBJECT
public:
    using WorkerRoutine = std::function<void(WorkerHost&)>;

    // `what` names the operation in the message of an internal error.
    CProgressDialog(QWidget* owner, WorkerRoutine worker, std::string what);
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

    QPushButton* StopButton() const { return m_stop; }
    QLabel* StatusLabel(int line) const;
    QProgressBar* ProgressBar() const { return m_progress; }

signals:
    // A line for the troubleshooting output list (on the GUI thread).
    void OutputLine(const QString& line);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The worker's calls, on the GUI thread.
    void ShowCaption(const QString& caption) override;
    void ShowStatusLine(int line, const QString& text, const QColor& colour) override;
    void ShowMarquee(bool on) override;
    void ShowProgressRange(int upper) override;
    void ShowProgressPosition(int position) override;
    void ShowStopEnabled(bool enabled) override;
    void ShowOutputLine(const QString& line) override;
    void WorkerFinished() override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    // Starts the worker: the marquee runs until it sets a count.
    void BeginWorker();
    void CloseNow();

    WorkerRoutine m_pfnWorker;
    const std::string m_what;
    bool m_bAutoStart = true;
    bool m_bClosing = false;
    int m_upper = 100;
    bool m_marquee = false;
    QLabel* m_icon;
    QLabel* m_lines[3];
    QProgressBar* m_progress;
    QPushButton* m_stop;
};

} // namespace orvane::app

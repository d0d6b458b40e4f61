#pragma once
// CCaptureImageDialog: fingerprint diagnostics of one terminal or RS485 slave. Scan Image shows
// the scanned image in the viewer; Save Image copies it; Dump, Get AC and the trace write data
// files into the folder chosen with Browse; Identify sends a template file; Read AC reads an
// access-control file; Set 485 Test writes the fixed RS485 test configuration.
//
// Every action is a function of the diagnostics core. It runs on a short-lived thread while
// the dialog keeps painting under the wait cursor (no input is taken meanwhile); the dialog is
// the action's host, so its messages are boxes owned by the dialog. The trace runs on the
// trace session's own thread. Exit and the close box ask a running trace to stop and close the
// dialog once it has ended, so trace mode never stays on at the terminal after the dialog.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "diagnostics/device_connection.h"
#include "diagnostics/trace_session.h"
#include "ui/window_worker_host.h"

class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orvane::views {

class CFingerprintViewer;

class CCaptureImageDialog final : public QDialog, public ui::WindowWorkerHost {
    Q_OBJECT
public:
    // `list` must outlive the dialog (an RS485 slave's parent is looked up in it).
    CCaptureImageDialog(const CDeviceList& list, const DeviceInfo& device, std::string localAddress,
                        QWidget* parent = nullptr);
    ~CCaptureImageDialog() override;
    CCaptureImageDialog(const CCaptureImageDialog&) = delete;
    CCaptureImageDialog& operator=(const CCaptureImageDialog&) = delete;

    std::uint32_t DeviceId() const { return m_device.deviceId; }
    // The folder of the data files, as Browse last took it.
    QString Folder() const { return m_strFolder; }
    // Trace mode was turned on and its thread has not ended yet.
    [[nodiscard]] bool TraceRunning() const { return m_trace.Running(); }
    [[nodiscard]] unsigned TraceResultsStored() const { return m_trace.ResultsStored(); }

    CFingerprintViewer* Viewer() const { return m_viewer; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QLabel* StatusLabel() const { return m_status; }
    // The lines the actions and the trace reported, oldest first.
    QListWidget* ResultsList() const { return m_results; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* ScanButton() const { return m_scan; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* DumpButton() const { return m_dump; }
    QPushButton* StartTraceButton() const { return m_startTrace; }
    QPushButton* StopTraceButton() const { return m_stopTrace; }
    QPushButton* IdentifyButton() const { return m_identify; }
    QPushButton* GetAcButton() const { return m_getAc; }
    QPushButton* ReadAcButton() const { return m_readAc; }
    QPushButton* Set485Button() const { return m_set485; }
    QPushButton* ExitButton() const { return m_exit; }

    // Exit, Escape and the close box: a running trace is asked to stop, and the dialog closes
    // once it has ended.
    void done(int result) override;

signals:
    // The trace stored a result (the line names its files' stem).
    void TraceResultStored(const QString& line);
    // The trace thread ended and trace mode is off at the terminal.
    void TraceEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The calls of the actions' and the trace's threads, on the GUI thread.
    void ShowStatusLine(int line, const QString& text, const QColor& colour) override;
    void ShowOutputLine(const QString& line) override;
    void WorkerFinished() override;

private:
    void OnScanImage();
    void OnSaveImage();
    void OnDump();
    void OnBrowse();
    void OnStartTrace();
    void OnStopTrace();
    void OnIdentify();
    void OnGetAc();
    void OnReadAc();
    void OnSet485Test();
    void OnTraceEnded();

    DiagnosticsContext Context();
    // Runs `work` on a thread of its own and returns when it is done; meanwhile the dialog
    // paints, shows the work's messages and takes no input, under the wait cursor. `what`
    // names the action in the message of an internal error.
    void RunOffGui(const char* what, const std::function<void()>& work);
    void ShowStatus(const QString& text, const QColor& colour);

    const CDeviceList& m_list;
    const DeviceInfo m_device;
    const std::string m_localAddress;
    QString m_strFolder;
    bool m_bBusy = false;
    QEventLoop* m_actionLoop = nullptr; // while an action runs
    // Closing waits for the trace to end; the result the dialog then closes with.
    bool m_bEnding = false;
    int m_endResult = 0;

    CFingerprintViewer* m_viewer;
    QLineEdit* m_folder;
    QListWidget* m_results;
    QLabel* m_status;
    QPushButton* m_browse;
    QPushButton* m_scan;
    QPushButton* m_save;
    QPushButton* m_dump;
    QPushButton* m_startTrace;
    QPushButton* m_stopTrace;
    QPushButton* m_identify;
    QPushButton* m_getAc;
    QPushButton* m_readAc;
    QPushButton* m_set485;
    QPushButton* m_exit;
    TraceSession m_trace; // last: its thread is stopped before the members it uses go
};

} // namespace orvane::views

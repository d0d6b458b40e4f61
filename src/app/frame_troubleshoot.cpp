// The commands of the Troubleshooting page: Ping, Capture and Test behind the progress dialog,
// and Clear, Save and Open of the output list.
//
// A run takes copies when it starts: the options of its page, the check marks of the
// Troubleshooting tree and the device list, so nothing the user changes meanwhile reaches a
// run in the background. One troubleshooting run goes at a time: while one runs in the
// background, Ping, Capture and Test bring its dialog forward instead of starting another.

#include <QAction>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "link/host/capture_library_check.h"
#include "link/host/link_context.h"
#include "registry/list_snapshot.h"
#include "troubleshoot/capture_workers.h"
#include "troubleshoot/network_test_worker.h"
#include "troubleshoot/ping_worker.h"
#include "troubleshoot/views/capture_option.h"
#include "troubleshoot/views/ping_option.h"
#include "troubleshoot/views/test_option.h"
#include "troubleshoot/views/troubleshooting_option.h"
#include "troubleshoot/views/troubleshooting_view.h"

namespace orvane::app {
namespace {

// Ping, Capture and Test pass through a row of checks and then give RunTroubleshooting a worker
// that owns copies of its input. That method runs it either in a modal dialog on the stack or in a
// background dialog kept in m_background, which also blocks the next run. Output lines travel by
// signal from the dialog to m_troubleList, so the views have to exist before a run starts; each
// command creates them first.
constexpr const char* kSelectFirst = "Please select the devices first!";

} // namespace

// All six actions must be in m_actions already, since at() throws otherwise. The connections are
// queued, so the handlers and their dialogs start after the click has been handled.
void CMainFrame::ConnectTroubleshootCommands() {
    const std::pair<int, void (CMainFrame::*)()> handlers[] = {
        {ID_TROUBLESHOOTING_PING, &CMainFrame::OnPing},
        {ID_TROUBLESHOOTING_CAPTURE, &CMainFrame::OnCapture},
        {ID_TROUBLESHOOTING_NETWORK, &CMainFrame::OnTest},
    };
    for (const auto& [id, handler] : handlers)
        connect(m_actions.at(id), &QAction::triggered, this, handler, Qt::QueuedConnection);
    connect(
        m_actions.at(ID_TROUBLESHOOTING_CLEAR), &QAction::triggered, this,
        [this] {
            // The command may come before the page's views exist; without this call the next line
            // would use a null list.
            CreateTroubleshootViews();
            m_troubleList->Clear();
        },
        Qt::QueuedConnection);
    connect(
        m_actions.at(ID_TROUBLESHOOTING_SAVEAS), &QAction::triggered, this,
        [this] {
            CreateTroubleshootViews();
            m_troubleList->OnSave();
        },
        Qt::QueuedConnection);
    connect(
        m_actions.at(ID_TROUBLESHOOTING_OPEN), &QAction::triggered, this,
        [this] {
            CreateTroubleshootViews();
            m_troubleList->OnOpen();
        },
        Qt::QueuedConnection);
}

// May be called any number of times. Both views are made together, so testing the list alone
// covers the options as well.
void CMainFrame::CreateTroubleshootViews() {
    if (m_troubleList != nullptr)
        return;
    m_troubleList = new views::CTroubleshootingView(m_top);
    m_troubleOptions = new views::CTroubleshootingOption(m_bottom);
    m_top->addWidget(m_troubleList);
    m_bottom->addWidget(m_troubleOptions);
}

CProgressDialog* CMainFrame::BackgroundDialog() const {
    return m_background;
}

// True means the caller must give up its command; the user has been told by then and the running
// dialog is in front.
bool CMainFrame::TroubleshootRunGoing() {
    if (m_background == nullptr)
        return false;
    Message(QStringLiteral("A capture or network test is still running in the background."));
    m_background->raise();
    m_background->activateWindow();
    return true;
}

// The worker must own everything it uses, because a background run goes on after the calling
// command has returned. m_troubleList must exist, as the output is connected to it.
void CMainFrame::RunTroubleshooting(bool background, const std::string& what,
                                    const std::function<void(WorkerHost&)>& worker) {
    // Shared by both branches and called before the run starts, so the first output lines reach
    // the list.
    const auto connectOutput = [this](CProgressDialog* dialog) {
        connect(dialog, &CProgressDialog::OutputLine, m_troubleList,
                &views::CTroubleshootingView::AppendOutputLine);
    };
    if (!background) {
        CProgressDialog dialog(this, worker, what);
        connectOutput(&dialog);
        // Points at a dialog on the stack, so it is valid only during RunModal and is cleared
        // before the dialog goes out of scope.
        m_dialog = &dialog;
        dialog.RunModal();
        m_dialog = nullptr;
        // The close is queued so that this function can return, and the stack dialog be destroyed,
        // before the window closes.
        if (m_closeWhenDone)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // On the heap because it has to outlive this call.
    auto* dialog = new CProgressDialog(this, worker, what); // deletes itself when done
    connectOutput(dialog);
    // Set before the run starts, so TroubleshootRunGoing turns away other commands from the first
    // moment. The notice is connected before the start too and misses no run header.
    m_background = dialog;
    ShowRunNotice(dialog, what);
    dialog->RunInBackground();
}

// The button is made once and reused, while the connections at the end are made anew for each
// dialog and end with it.
void CMainFrame::ShowRunNotice(CProgressDialog* dialog, const std::string& what) {
    if (m_runNotice == nullptr) {
        m_runNotice = new QToolButton(statusBar());
        m_runNotice->setObjectName(QStringLiteral("runNotice"));
        m_runNotice->setAutoRaise(true);
        m_runNotice->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_runNotice->setToolTip(QStringLiteral("Show the run going on in the background"));
        statusBar()->addPermanentWidget(m_runNotice);
        // Reads m_background at the time of the click instead of capturing a dialog, so the one
        // button serves later runs as well.
        connect(m_runNotice, &QToolButton::clicked, this, [this] {
            if (m_background == nullptr)
                return;
            m_background->show();
            m_background->raise();
            m_background->activateWindow();
        });
    }
    // "Network Test" gives "Network test running", "Capture Packets" "Capture packets running".
    const QString running = QString::fromStdString(what).left(1) +
                            QString::fromStdString(what).mid(1).toLower() +
                            QStringLiteral(" running");
    m_runNotice->setText(running);
    m_runNotice->show();
    // A run header ("[2/5] Device ...") tells which device the test has reached.
    connect(dialog, &CProgressDialog::OutputLine, m_runNotice,
            [this, running](const QString& line) {
                // Static, so the pattern is compiled once and not for every line. For a network
                // test, "[2/5] Device 7" gives "Network test running: device 2 of 5"; lines
                // without such a header leave the text as it was.
                static const QRegularExpression header(QStringLiteral(R"(^\[(\d+)/(\d+)\] )"));
                const QRegularExpressionMatch match = header.match(line);
                if (match.hasMatch())
                    m_runNotice->setText(QStringLiteral("%1: device %2 of %3")
                                             .arg(running, match.captured(1), match.captured(2)));
            });
    // Hides the button when the dialog is destroyed, however the run ended.
    connect(dialog, &QObject::destroyed, m_runNotice, &QWidget::hide);
}

// Each check returns before anything is copied or started, and the options are read before the
// devices are checked.
void CMainFrame::OnPing() {
    CreateTroubleshootViews();
    if (TroubleshootRunGoing())
        return;
    PingOptions options;
    if (!m_troubleOptions->PingOption()->ReadValues(options))
        return;
    if (m_list.DeviceCount() <= 0) {
        Message(QStringLiteral("There is no device!"));
        return;
    }
    // The run works on the check marks in the tree, not on the highlighted row, so a selected but
    // unchecked device does not count.
    if (m_paneTrouble->CountCheckedDevices() == 0) {
        Message(QString::fromLatin1(kSelectFirst));
        return;
    }
    // The lambda captures the snapshot and the selection by value, so the worker never reads
    // m_list or the tree.
    const auto list = ListSnapshot(m_list);
    const DeviceSelection selection = m_paneTrouble->Selection();
    // A ping run is always modal, so it never sets m_background or shows the run notice.
    RunTroubleshooting(false, "Ping Test", [list, selection, options](WorkerHost& host) {
        (void)PingWorker(
            host, [] { return OpenEchoHandle(); }, *list, selection, options);
    });
}

void CMainFrame::OnCapture() {
    CreateTroubleshootViews();
    if (TroubleshootRunGoing())
        return;
    if (m_paneTrouble->CountCheckedDevices() == 0) {
        Message(QString::fromLatin1(kSelectFirst));
        return;
    }
    // Comes after the check marks and before the options, so a capture library that is not ready
    // ends the command before any filter is asked about.
    if (!CaptureLibraryReady())
        return;
    CaptureOptions options;
    if (!m_troubleOptions->CaptureOption()->ReadValues(options))
        return;
    // "All protocols" is enough by itself; otherwise at least one of TCP, UDP and ARP has to be
    // chosen.
    if (!options.allProtocols && !options.tcp && !options.udp && !options.arp) {
        Message(QStringLiteral("Please select filters first!"));
        return;
    }
    const auto list = ListSnapshot(m_list);
    const DeviceSelection selection = m_paneTrouble->Selection();
    const std::string local = LocalAddressFor(selection);
    // This is a pointer into the link context and not a copy, so the loaded library has to stay in
    // place until the run ends, in the background too.
    const CaptureFunctions* functions = &GetLinkContext().captureLibrary.Functions();
    RunTroubleshooting(options.background, "Capture Packets",
                       [list, selection, options, local, functions](WorkerHost& host) {
                           (void)CaptureWorker(host, functions, *list, selection, options, local);
                       });
}

// Unlike Capture, it does not test for the capture library here but hands the library itself to
// the worker. Reading the test options has no failing case either, so the check marks are the last
// hurdle.
void CMainFrame::OnTest() {
    CreateTroubleshootViews();
    if (TroubleshootRunGoing())
        return;
    if (m_paneTrouble->CountCheckedDevices() == 0) {
        Message(QString::fromLatin1(kSelectFirst));
        return;
    }
    NetworkTestSetup setup;
    setup.options = m_troubleOptions->TestOption()->ReadValues();
    setup.selection = m_paneTrouble->Selection();
    setup.localAddress = LocalAddressFor(setup.selection);
    setup.captureLibrary = &GetLinkContext().captureLibrary;
    setup.openEcho = [] { return OpenEchoHandle(); };
    const auto list = ListSnapshot(m_list);
    // setup is copied into the lambda, so the local one may go out of scope while a background
    // test is still running.
    RunTroubleshooting(setup.options.background, "Network Test", [list, setup](WorkerHost& host) {
        (void)NetworkTestWorker(host, *list, setup);
    });
}

} // namespace orvane::app

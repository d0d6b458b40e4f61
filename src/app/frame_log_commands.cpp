// The commands of the Event Log page: Read, Save, Open, Export CSV and Collect All, and the
// filterings that a tree selection, Apply and Reset Filter ask for.

#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>

#include "app/app_icons.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "archive/archive_csv.h"
#include "archive/log_collection.h"
#include "core/format_text.h"
#include "eventlog/event_log_csv.h"
#include "eventlog/event_log_file.h"
#include "eventlog/event_log_messages.h"
#include "eventlog/event_log_read.h"
#include "eventlog/views/log_list_view.h"
#include "eventlog/views/log_option_view.h"
#include "ui/file_dialogs.h"
#include "ui/wait_cursor.h"

namespace orvane::app {
namespace {

// Each command works on one of two sources, the log in a device record or the opened archive, and
// both are shown through one list and one filter. The On... slots ask for the selection or the
// path and show the messages; the methods they call do the work and report a result. m_logList
// stays null until CreateLogViews has run, so methods test it before they touch the views.
// OpenedArchive keeps one archive open in m_archive for both viewing and collecting, and reopens
// it when the configured location changes.
const QString kLogFileFilter = QStringLiteral("Log Files (*.log);;All Files (*)");
const QString kCsvFileFilter = QStringLiteral("CSV Files (*.csv);;All Files (*)");
const QString kArchiveKey = QStringLiteral("eventlog/archive");

// Passes the length along because a string_view need not end in a null character.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Read, Save and Open must be in m_actions already, since at() throws for a missing id. The two
// actions made here must in turn exist before CreateKeyboardRoutes, which looks them up the same
// way.
void CMainFrame::CreateLogCommands() {
    auto* exportCsv = new QAction(ThemeIcon(IconId::ExportCsv), QStringLiteral("Export CSV"), this);
    exportCsv->setObjectName(QStringLiteral("ID_LOG_EXPORTCSV"));
    exportCsv->setData(ID_LOG_EXPORTCSV);
    const QString tip = QStringLiteral("Export the event logs shown into a CSV file");
    exportCsv->setToolTip(tip);
    // CreateKeyboardRoutes builds its tooltip from the status tip and overwrites the one set
    // above, so the status tip has to carry the full text.
    exportCsv->setStatusTip(tip);
    m_actions[ID_LOG_EXPORTCSV] = exportCsv;
    m_logBar->addSeparator();
    m_logBar->addAction(exportCsv);

    auto* collectAll = new QAction(ThemeIcon(IconId::Read), QStringLiteral("Collect All"), this);
    collectAll->setObjectName(QStringLiteral("ID_LOG_COLLECTALL"));
    collectAll->setData(ID_LOG_COLLECTALL);
    const QString collectTip =
        QStringLiteral("Read the event logs of every connectable device into the archive");
    collectAll->setToolTip(collectTip);
    collectAll->setStatusTip(collectTip);
    m_actions[ID_LOG_COLLECTALL] = collectAll;
    m_logBar->addAction(collectAll);
    // Queued, so the slot and the dialogs it opens start from the event loop, after the click on
    // the button or menu has been handled.
    connect(collectAll, &QAction::triggered, this, &CMainFrame::OnLogCollectAll,
            Qt::QueuedConnection);

    connect(m_actions.at(ID_LOG_READ), &QAction::triggered, this, &CMainFrame::OnLogRead,
            Qt::QueuedConnection);
    connect(m_actions.at(ID_LOG_SAVE), &QAction::triggered, this, &CMainFrame::OnLogSave,
            Qt::QueuedConnection);
    connect(m_actions.at(ID_LOG_OPEN), &QAction::triggered, this, &CMainFrame::OnLogOpen,
            Qt::QueuedConnection);
    connect(exportCsv, &QAction::triggered, this, &CMainFrame::OnLogExportCsv,
            Qt::QueuedConnection);
    // The pane has set its caption; the list shows the chosen device (its log, or nothing).
    connect(m_paneLog, &CShortcutPaneLog::LogDeviceChosen, this,
            [this](std::uint32_t deviceId, bool) { ShowEventLog(m_list.FindDevice(deviceId)); });
    connect(m_paneLog, &CShortcutPaneLog::ArchiveChosen, this, &CMainFrame::ShowArchive);
}

// Has no guard against a second call, which would add another list and filter and move the
// pointers to them. Callers test m_logList first, as ExportEventLogCsv does.
void CMainFrame::CreateLogViews() {
    auto* list = new views::CLogListView(m_top);
    // The filter scrolls when its row is narrower than the filter, as the settings form does,
    // so it never squeezes the page selector.
    auto* area = new QScrollArea(m_bottom);
    area->setObjectName(QStringLiteral("logOptionArea"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* options = new views::CLogOptionView(area);
    area->setWidget(options);
    m_logList = list;
    m_logOptions = options;
    m_top->addWidget(list);
    m_bottom->addWidget(area);
    m_logOptionArea = area;
    connect(options, &views::CLogOptionView::FilterRequested, this,
            &CMainFrame::OnLogFilterRequested);
}

// The cast is unchecked and relies on CreateLogViews storing a CLogListView in this member. A null
// member gives a null result, so callers test m_logList before using it.
views::CLogListView* CMainFrame::EventLogList() const {
    return static_cast<views::CLogListView*>(m_logList);
}

views::CLogOptionView* CMainFrame::EventLogFilter() const {
    return static_cast<views::CLogOptionView*>(m_logOptions);
}

// Gives the id of the first selected tree item, and leaves deviceId untouched when nothing is
// selected. The id is not checked against the device list, so callers still have to handle a null
// FindDevice.
bool CMainFrame::SelectedLogDevice(std::uint32_t& deviceId) const {
    const auto selected = m_paneLog->Tree()->selectedItems();
    if (selected.isEmpty())
        return false;
    deviceId = ItemDeviceId(selected.front());
    return true;
}

// Reapplies the current filter to the device's log. A null device is passed on to the filter too,
// as happens when the tree names a device that the list does not hold.
void CMainFrame::ShowEventLog(const DeviceInfo* device) {
    // The filter call below dereferences both views, so a selection that arrives before they are
    // made has to stop here.
    if (m_logList == nullptr)
        return;
    const ui::WaitCursor wait;
    views::ApplyEventFilter(*EventLogFilter(), *EventLogList(), device);
}

// The archive is tested first, so that its tree entry is not taken for a device. The device path
// leaves the caption alone, as a new filter does not change how many events the record holds.
void CMainFrame::OnLogFilterRequested() {
    if (m_paneLog->ArchiveSelected()) {
        ShowArchive();
        return;
    }
    std::uint32_t deviceId = 0;
    if (!SelectedLogDevice(deviceId))
        return;
    // A device no longer listed leaves the shown rows as they are, unlike a tree selection, which
    // passes null on.
    if (const DeviceInfo* device = m_list.FindDevice(deviceId))
        ShowEventLog(device);
}

void CMainFrame::OnLogRead() {
    std::uint32_t deviceId = 0;
    if (!SelectedLogDevice(deviceId)) {
        Message(Text(kSelectDeviceMessage));
        return;
    }
    // The read waits on the network (up to 9 seconds a batch), so it runs behind the progress
    // dialog instead of blocking the window; the worker shows its own failure messages.
    const std::string local = LocalAddressFor(deviceId);
    // The worker writes through a reference to this local, so RunWorker must not return before the
    // worker has ended.
    int rc = 0;
    RunWorker("Read", [this, deviceId, local, &rc](WorkerHost& host) {
        rc = ReadEventLogWorker(host, m_list, deviceId, local);
    });
    // Looked up by id after the run instead of holding a pointer across it. A failed read or a
    // vanished device ends the command with the old rows and caption in place.
    const DeviceInfo* device = m_list.FindDevice(deviceId);
    if (rc != 0 || device == nullptr)
        return;
    ShowEventLog(device);
    // The tree selection has not changed, so the pane gets no cause to renew its caption; the new
    // event count has to be set here.
    m_paneLog->SetCaption(
        QString::fromStdString(EventLogCaption(device->deviceId, device->logCount)));
}

// Returns 0 on success, kDeviceNotListed when there is no selection or its device is not listed,
// and otherwise the file writer's code. It shows no message itself.
int CMainFrame::SaveEventLog(const QString& path) {
    std::uint32_t deviceId = 0;
    const DeviceInfo* device = SelectedLogDevice(deviceId) ? m_list.FindDevice(deviceId) : nullptr;
    if (device == nullptr)
        return kDeviceNotListed;
    return SaveEventLogFile(*device, path.toStdString());
}

void CMainFrame::OnLogSave() {
    std::uint32_t deviceId = 0;
    if (!SelectedLogDevice(deviceId)) {
        Message(Text(kSelectDeviceMessage));
        return;
    }
    const DeviceInfo* device = m_list.FindDevice(deviceId);
    // Checked before the file dialog, so the user does not choose a name for a log with nothing in
    // it. A missing device gets the same message as an empty log.
    if (device == nullptr || device->logCount <= 0) {
        Message(Text(kMsgReadLogFirst));
        return;
    }
    const QString path =
        ui::ChooseFileToSave(this, QStringLiteral("Save"), kLogFileFilter, QStringLiteral("log"));
    if (path.isEmpty())
        return;
    // SaveEventLog resolves the selection again, so no device pointer is carried over from before
    // the file dialog, which runs its own event loop.
    const int rc = SaveEventLog(path);
    if (rc != 0)
        Message(Text(FormatText(kMsgCannotSaveLogFile, rc)));
}

// On a load error the code is returned before the list and the caption are touched, so they go on
// describing what was shown before.
int CMainFrame::OpenEventLog(const QString& path) {
    // The file goes into the spare record; the listed devices keep their own logs.
    DeviceInfo& spare = m_list.m_spareInfo;
    const int rc = LoadEventLogFile(path.toStdString(), spare);
    if (rc != 0)
        return rc;
    ShowEventLog(&spare);
    m_paneLog->SetCaption(QString::fromStdString(EventLogCaption(spare.deviceId, spare.logCount)));
    return 0;
}

void CMainFrame::OnLogOpen() {
    const QString path =
        ui::ChooseFileToOpen(this, QStringLiteral("Open"), kLogFileFilter, QStringLiteral("log"));
    if (path.isEmpty())
        return;
    const int rc = OpenEventLog(path);
    if (rc != 0)
        Message(Text(FormatText(kMsgCannotLoadLogFile, rc)));
}

// Writes the rows held by the list's model, not the selected device's record, so the file matches
// the list even when the log came from a file. Returns 0 on success.
int CMainFrame::ExportEventLogCsv(const QString& path) {
    if (m_logList == nullptr)
        CreateLogViews(); // nothing shown yet: the captions alone
    const ui::WaitCursor wait;
    return SaveEventLogCsv(EventLogList()->Model()->Store(), path.toStdString());
}

// Needs the list view to exist, which OnLogExportCsv checks. The archive is written with the query
// the model is showing.
ArchiveStatus CMainFrame::ExportArchiveCsv(const QString& path) {
    views::ArchiveModel* rows = EventLogList()->Archive();
    // The model has no archive before the first one is shown, and again after OpenedArchive has
    // made it let go of one.
    if (rows->Archive() == nullptr)
        return ArchiveStatus{"no archive is shown"};
    const ui::WaitCursor wait;
    return SaveArchiveCsv(*rows->Archive(), rows->Query(), path.toStdString());
}

void CMainFrame::OnLogExportCsv() {
    const QString path = ui::ChooseFileToSave(this, QStringLiteral("Export CSV"), kCsvFileFilter,
                                              QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // What the list shows decides the source, not the tree selection. The null test comes first
    // because EventLogList() is dereferenced; without views the device path below creates them.
    if (m_logList != nullptr && EventLogList()->ShowsArchive()) {
        if (const ArchiveStatus s = ExportArchiveCsv(path); !s.Ok())
            Message(QStringLiteral("Cannot save the CSV file: %1")
                        .arg(QString::fromStdString(s.error)));
        return;
    }
    const int rc = ExportEventLogCsv(path);
    if (rc != 0)
        Message(QStringLiteral("Cannot save the CSV file: %1").arg(rc));
}

// An empty stored value counts as none. After SetArchiveLocation("") the setting reads back as an
// empty string, and the default location is used again.
QString CMainFrame::ArchiveLocation() const {
    const QString kept = QSettings().value(kArchiveKey).toString();
    return kept.isEmpty() ? QString::fromStdString(DefaultArchiveLocation()) : kept;
}

// Leaves an open archive as it is; the next OpenedArchive sees that the location differs and
// switches over.
void CMainFrame::SetArchiveLocation(const QString& location) {
    QSettings().setValue(kArchiveKey, location);
}

// Returns the archive at the current location, opening it when needed, or null after showing the
// error. m_archive keeps ownership, so the pointer holds only until another location is opened.
// With "a" open and "b" configured, the model drops "a", "a" is destroyed, "b" is opened, and then
// "b" is recorded.
LogArchive* CMainFrame::OpenedArchive() {
    const QString location = ArchiveLocation();
    if (m_archive != nullptr && m_archiveAt == location)
        return m_archive.get();
    if (m_logList != nullptr)
        (void)EventLogList()->Archive()->Show(nullptr, {}).Ok(); // let go of the old one
    // Must follow the model's release above, or the model would be left pointing at a destroyed
    // archive.
    m_archive.reset();
    if (const ArchiveStatus s = OpenLogArchive(location.toStdString(), m_archive); !s.Ok()) {
        Message(QString::fromStdString(s.error));
        return nullptr;
    }
    // Recorded only after a successful open, so a failed location is never remembered as the open
    // one.
    m_archiveAt = location;
    return m_archive.get();
}

// Rereads the archive through the current filter and puts the resulting row count in the caption,
// so the number follows the filter and is not the size of the whole archive.
void CMainFrame::ShowArchive() {
    if (m_logList == nullptr)
        return;
    LogArchive* archive = OpenedArchive();
    const ui::WaitCursor wait;
    // A null archive still goes to the filter. OpenedArchive has already shown why it failed, and
    // the caption is left unchanged below.
    const ArchiveStatus s = views::ApplyArchiveFilter(*EventLogFilter(), *EventLogList(), archive);
    if (!s.Ok()) {
        Message(QString::fromStdString(s.error));
        return;
    }
    if (archive != nullptr)
        m_paneLog->SetCaption(
            QStringLiteral("Archive(%1 records)").arg(EventLogList()->Archive()->rowCount()));
}

void CMainFrame::OnLogCollectAll() {
    LogArchive* archive = OpenedArchive();
    if (archive == nullptr)
        return;
    // The ids and the local address are taken before the worker starts, so the set of terminals is
    // fixed for the whole run.
    const std::vector<std::uint32_t> ids = m_paneLog->TreeDeviceIds();
    const std::string local = LocalAddress();
    // One line per terminal as it ends; Stop takes effect between terminals, and a read that
    // ends after it is not archived.
    std::vector<CollectOutcome> outcomes;
    // ids, local and outcomes are captured by reference, which holds only because RunWorker waits
    // for the worker to end.
    RunWorker("Collect All", [this, &ids, &local, archive, &outcomes](WorkerHost& host) {
        host.SetCaption("Collect Event Logs");
        // The range is a 16-bit value. Without the cap, 70000 ids would wrap to 4464 in the cast;
        // with it the range is 65535.
        host.SetProgressRange(
            static_cast<std::uint16_t>(std::min<std::size_t>(ids.size(), 0xFFFF)));
        host.EnableStop(true);
        int done = 0; // the progress calls come one at a time
        CollectProgress progress;
        progress.started = [&](std::uint32_t id) { host.SetStatusLine1(CollectStartedLine(id)); };
        progress.finished = [&](const CollectOutcome& outcome) {
            const std::string line = CollectOutcomeLine(outcome);
            host.AppendOutputLine(line);
            host.SetStatusLine3(line, outcome.result == 0 ? kColourBlack : kColourRed);
            // Counts up before use, so the first finished terminal shows 1 and the last of 5 shows
            // 5. Failed terminals advance the bar too.
            host.SetProgressPosition(++done);
        };
        outcomes = CollectLogs(
            m_list, ids, *archive, local, kDefaultCollectJobs, [&] { return host.StopRequested(); },
            progress);
        host.Finish();
    });
    // The dialog is gone by now: the terminals that failed are named, not left unsaid.
    QString failed;
    // Outcomes with kCollectNotRead are left out along with the successes, so the message lists
    // only terminals with another error.
    for (const CollectOutcome& outcome : outcomes) {
        if (outcome.result != 0 && outcome.result != kCollectNotRead)
            failed += QLatin1Char('\n') + QString::fromStdString(CollectOutcomeLine(outcome));
    }
    if (!failed.isEmpty())
        Message(QStringLiteral("Some event logs were not collected:") + failed);
    // Shows the newly stored records and their count at once, but leaves the list alone when a
    // device's log is on display.
    if (m_paneLog->ArchiveSelected())
        ShowArchive();
}

} // namespace orvane::app

#include "diagnostics/views/capture_image_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "core/result_codes.h"
#include "diagnostics/capture_actions.h"
#include "diagnostics/views/fingerprint_viewer.h"
#include "ui/file_dialogs.h"
#include "ui/value_label.h"
#include "ui/wait_cursor.h"

namespace orvane::views {
namespace {

std::filesystem::path ToPath(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

} // namespace

CCaptureImageDialog::CCaptureImageDialog(const CDeviceList& list, const DeviceInfo& device,
                                         std::string localAddress, QWidget* parent)
    : QDialog(parent), ui::WindowWorkerHost(static_cast<QWidget&>(*this)), m_list(list),
      m_device(device.RowCopy()), m_localAddress(std::move(localAddress)) {
    setObjectName(QStringLiteral("CCaptureImageDialog"));
    setWindowTitle(QStringLiteral("Capture Image"));

    m_viewer = new CFingerprintViewer(this);
    m_folder = new QLineEdit(this);
    m_folder->setAccessibleName(QStringLiteral("Folder"));
    m_folder->setPlaceholderText(QStringLiteral("Folder for the data files (Browse)"));
    // What the actions and the trace report, one line each, kept for the dialog's life; the
    // status line shows the last word.
    m_results = new QListWidget(this);
    m_results->setAccessibleName(QStringLiteral("Results"));
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    // Five lines high; the picture takes the room the dialog gains.
    m_results->setFixedHeight(m_results->fontMetrics().lineSpacing() * 5 +
                              2 * m_results->frameWidth());
    m_status = ui::NewValueLabel(QStringLiteral("Status"), this);
    m_status->setTextFormat(Qt::PlainText);

    const auto makeButton = [this](const char* text) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setAutoDefault(false);
        button->setMinimumWidth(104);
        return button;
    };
    m_scan = makeButton("Scan Image");
    m_save = makeButton("Save Image");
    m_dump = makeButton("Dump");
    m_startTrace = makeButton("Start Trace");
    m_stopTrace = makeButton("Stop Trace");
    m_identify = makeButton("Identify");
    m_getAc = makeButton("Get AC");
    m_readAc = makeButton("Read AC");
    m_set485 = makeButton("Set 485 Test");
    m_exit = makeButton("Exit");
    m_exit->setDefault(true);
    m_browse = makeButton("Browse");

    // The buttons beside the picture in the template's order, in groups.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    const std::vector<std::vector<QPushButton*>> groups = {
        {m_scan, m_save, m_dump},
        {m_startTrace, m_stopTrace},
        {m_identify, m_getAc, m_readAc, m_set485},
        {m_exit}};
    for (const auto& group : groups) {
        if (group.front() != m_scan)
            buttons->addSpacing(10);
        for (QPushButton* button : group)
            buttons->addWidget(button);
    }
    buttons->addStretch(1);

    // The folder as a form row, Browse beside its field.
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* folderLabel = new QLabel(QStringLiteral("&Folder:"), this);
    folderLabel->setBuddy(m_folder);
    form->addRow(folderLabel, folderRow);

    auto* results = new QGroupBox(QStringLiteral("Results"), this);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->addWidget(m_results);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(m_viewer, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(form);
    layout->addWidget(results);
    layout->addWidget(m_status);
    resize(620, 640);

    connect(m_scan, &QPushButton::clicked, this, &CCaptureImageDialog::OnScanImage);
    connect(m_save, &QPushButton::clicked, this, &CCaptureImageDialog::OnSaveImage);
    connect(m_dump, &QPushButton::clicked, this, &CCaptureImageDialog::OnDump);
    connect(m_browse, &QPushButton::clicked, this, &CCaptureImageDialog::OnBrowse);
    connect(m_startTrace, &QPushButton::clicked, this, &CCaptureImageDialog::OnStartTrace);
    connect(m_stopTrace, &QPushButton::clicked, this, &CCaptureImageDialog::OnStopTrace);
    connect(m_identify, &QPushButton::clicked, this, &CCaptureImageDialog::OnIdentify);
    connect(m_getAc, &QPushButton::clicked, this, &CCaptureImageDialog::OnGetAc);
    connect(m_readAc, &QPushButton::clicked, this, &CCaptureImageDialog::OnReadAc);
    connect(m_set485, &QPushButton::clicked, this, &CCaptureImageDialog::OnSet485Test);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::accept);

    // The trace thread's last act; the dialog takes it up on its own thread.
    m_trace.OnEnded([this] {
        QMetaObject::invokeMethod(this, &CCaptureImageDialog::OnTraceEnded, Qt::QueuedConnection);
    });
}

CCaptureImageDialog::~CCaptureImageDialog() {
    // Closing waited for the trace to end, unless the dialog goes without being closed: from
    // here on whatever the threads ask of the dialog is dropped, so waiting for them cannot
    // wait on this thread.
    EndWorker();
    m_trace.Stop();
}

DiagnosticsContext CCaptureImageDialog::Context() {
    DiagnosticsContext context;
    context.list = &m_list;
    context.device = m_device;
    context.localAddress = m_localAddress;
    context.folder = ToPath(m_strFolder);
    context.host = this;
    return context;
}

void CCaptureImageDialog::RunOffGui(const char* what, const std::function<void()>& work) {
    const ui::WaitCursor wait;
    m_bBusy = true;
    QEventLoop loop;
    m_actionLoop = &loop;
    // The action ends as a worker that returns without Finish: WorkerFinished ends the loop.
    StartWorker(what, [&work](WorkerHost&) { work(); });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_actionLoop = nullptr;
    JoinWorker();
    m_bBusy = false;
}

void CCaptureImageDialog::WorkerFinished() {
    if (m_actionLoop != nullptr)
        m_actionLoop->quit();
}

void CCaptureImageDialog::OnScanImage() {
    ActionOutcome outcome;
    const DiagnosticsContext context = Context();
    RunOffGui("Scan Image", [&] { outcome = ScanImage(context, kTempImageFile); });
    if (outcome.result != kLinkOk)
        return;
    m_viewer->LoadImageFile(QString::fromLatin1(kTempImageFile));
}

void CCaptureImageDialog::OnSaveImage() {
    const QString file = ui::ChooseFileToSave(this, QStringLiteral("Save As"),
                                              QStringLiteral("Image Files (*.bmp);;All Files (*)"),
                                              QStringLiteral("bmp"));
    if (file.isEmpty())
        return;
    const ui::WaitCursor wait;
    // No message in any case: before a scan the chosen file is left empty.
    (void)SaveImageCopy(kTempImageFile, ToPath(file));
}

void CCaptureImageDialog::OnDump() {
    const DiagnosticsContext context = Context();
    RunOffGui("Dump", [&] { (void)DumpTemplateFiles(context); });
}

void CCaptureImageDialog::OnBrowse() {
    // The folder is taken from the box only here, also when no folder is chosen.
    m_strFolder = m_folder->text();
    const QString folder = ui::ChooseFolder(
        this, QStringLiteral("Select a directory to save data files"), m_strFolder);
    if (folder.isEmpty())
        return;
    m_strFolder = folder;
    m_folder->setText(m_strFolder);
}

void CCaptureImageDialog::OnStartTrace() {
    int result = kLinkOk;
    const DiagnosticsContext context = Context();
    RunOffGui("Start Trace", [&] { result = m_trace.Start(context); });
    if (result != kLinkOk)
        return;
    ShowStatus(QStringLiteral("Trace mode is on."), Qt::black);
    // A thread that could not connect has ended already and enabled the button again.
    if (m_trace.Running())
        m_startTrace->setEnabled(false);
}

void CCaptureImageDialog::OnStopTrace() {
    if (!m_trace.Running())
        return;
    // The thread may show a line or a message while it ends: the dialog keeps serving it.
    RunOffGui("Stop Trace", [this] { m_trace.Stop(); });
}

void CCaptureImageDialog::OnTraceEnded() {
    m_startTrace->setEnabled(true);
    ShowStatus(QStringLiteral("Trace mode is off: %1 results stored.").arg(m_trace.ResultsStored()),
               Qt::black);
    emit TraceEnded();
    if (m_bEnding) {
        m_bEnding = false;
        QDialog::done(m_endResult);
    }
}

void CCaptureImageDialog::OnIdentify() {
    const QString file = ui::ChooseFileToOpen(
        this, QStringLiteral("Open"), QStringLiteral("Template Files (*.dat);;All Files (*)"),
        QStringLiteral("dat"));
    if (file.isEmpty())
        return;
    const DiagnosticsContext context = Context();
    // The outcome is not reported.
    RunOffGui("Identify", [&] { (void)IdentifyTemplateFile(context, ToPath(file)); });
}

void CCaptureImageDialog::OnGetAc() {
    const DiagnosticsContext context = Context();
    RunOffGui("Get AC", [&] { (void)GetAccessControlFile(context); });
}

void CCaptureImageDialog::OnReadAc() {
    const QString file = ui::ChooseFileToOpen(
        this, QStringLiteral("Open"), QStringLiteral("Config Files (*.config);;All Files (*)"),
        QStringLiteral("config"));
    if (file.isEmpty())
        return;
    const ui::WaitCursor wait;
    // The file is read; nothing else is done with it.
    std::vector<std::uint8_t> record;
    (void)ReadAccessControlFile(ToPath(file), record);
}

void CCaptureImageDialog::OnSet485Test() {
    const DiagnosticsContext context = Context();
    RunOffGui("Set 485 Test", [&] { (void)SetRs485Test(context); });
}

void CCaptureImageDialog::done(int result) {
    if (m_bBusy || m_bEnding)
        return; // an action is running (and no input is taken until it is done)
    if (m_trace.Running()) {
        // Closes once the thread has turned trace mode off and ended (OnTraceEnded).
        m_bEnding = true;
        m_endResult = result;
        for (QPushButton* button : findChildren<QPushButton*>())
            button->setEnabled(false);
        m_trace.RequestStop();
        return;
    }
    QDialog::done(result);
}

void CCaptureImageDialog::closeEvent(QCloseEvent* event) {
    if (m_bBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CCaptureImageDialog::ShowStatus(const QString& text, const QColor& colour) {
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_status->setPalette(palette);
    ui::ShowValue(m_status, text);
}

void CCaptureImageDialog::ShowStatusLine(int, const QString& text, const QColor& colour) {
    ShowStatus(text, colour);
}

void CCaptureImageDialog::ShowOutputLine(const QString& line) {
    m_results->addItem(line);
    m_results->scrollToBottom();
    ShowStatus(line, Qt::black);
    emit TraceResultStored(line);
}

} // namespace orvane::views

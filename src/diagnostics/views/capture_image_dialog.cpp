#include "diagnostics/views/capture_image_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <thread>
#include <vector>

#include "core/result_codes.h"
#include "diagnostics/capture_actions.h"
#include "diagnostics/views/fingerprint_viewer.h"

namespace orvane::views {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 0x00BBGGRR as a colour.
QColor ToQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

std::filesystem::path ToPath(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A file dialog of the program's own (so it looks the same on every desktop).
QString ChooseFile(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
                   const QString& suffix) {
    QFileDialog dialog(parent,
                       mode == QFileDialog::AcceptSave ? QStringLiteral("Save As")
                                                       : QStringLiteral("Open"),
                       QString(), filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

CCaptureImageDialog::CCaptureImageDialog(const CDeviceList& list, const DeviceInfo& device,
                                         std::string localAddress, QWidget* parent)
    : QDialog(parent), m_list(list), m_device(device.RowCopy()),
      m_localAddress(std::move(localAddress)) {
    setObjectName(QStringLiteral("CCaptureImageDialog"));
    setWindowTitle(QStringLiteral("Capture Image"));

    m_viewer = new CFingerprintViewer(this);
    m_folder = new QLineEdit(this);
    m_folder->setAccessibleName(QStringLiteral("Folder"));
    m_folder->setPlaceholderText(QStringLiteral("Folder for the data files (Browse)"));
    m_status = new QLabel(this);
    m_status->setAccessibleName(QStringLiteral("Status"));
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

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(10);
    layout->addWidget(m_viewer, 0, 0);
    layout->addLayout(buttons, 0, 1);
    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel(QStringLiteral("&Folder:"), this);
    folderLabel->setBuddy(m_folder);
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    layout->addLayout(folderRow, 1, 0);
    layout->addWidget(m_browse, 1, 1);
    layout->addWidget(m_status, 2, 0, 1, 2);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);
    resize(620, 540);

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
    // done() has stopped the trace already, unless the dialog goes without being closed.
    if (m_trace.Running())
        RunOffGui([this] { m_trace.Stop(); });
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

void CCaptureImageDialog::RunOffGui(const std::function<void()>& work) {
    const WaitCursor wait;
    m_bBusy = true;
    QEventLoop loop;
    {
        std::jthread worker([&work, &loop] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } // joined: the work is done
    m_bBusy = false;
}

void CCaptureImageDialog::OnScanImage() {
    ActionOutcome outcome;
    const DiagnosticsContext context = Context();
    RunOffGui([&] { outcome = ScanImage(context, kTempImageFile); });
    if (outcome.result != kLinkOk)
        return;
    m_viewer->LoadImageFile(QString::fromLatin1(kTempImageFile));
}

void CCaptureImageDialog::OnSaveImage() {
    const QString file =
        ChooseFile(this, QFileDialog::AcceptSave,
                   QStringLiteral("Image Files (*.bmp);;All Files (*)"), QStringLiteral("bmp"));
    if (file.isEmpty())
        return;
    const WaitCursor wait;
    // No message in any case: before a scan the chosen file is left empty.
    (void)SaveImageCopy(kTempImageFile, ToPath(file));
}

void CCaptureImageDialog::OnDump() {
    const DiagnosticsContext context = Context();
    RunOffGui([&] { (void)DumpTemplateFiles(context); });
}

void CCaptureImageDialog::OnBrowse() {
    // The folder is taken from the box only here, also when no folder is chosen.
    m_strFolder = m_folder->text();
    QFileDialog dialog(this, QStringLiteral("Select a directory to save data files"), m_strFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_strFolder = dialog.selectedFiles().front();
    m_folder->setText(m_strFolder);
}

void CCaptureImageDialog::OnStartTrace() {
    int result = kLinkOk;
    const DiagnosticsContext context = Context();
    RunOffGui([&] { result = m_trace.Start(context); });
    if (result != kLinkOk)
        return;
    ShowStatus(QStringLiteral("Trace mode is on."), kColourBlack);
    // A thread that could not connect has ended already and enabled the button again.
    if (m_trace.Running())
        m_startTrace->setEnabled(false);
}

void CCaptureImageDialog::OnStopTrace() {
    if (!m_trace.Running())
        return;
    // The thread may show a line or a message while it ends: the dialog keeps serving it.
    RunOffGui([this] { m_trace.Stop(); });
}

void CCaptureImageDialog::OnTraceEnded() {
    m_startTrace->setEnabled(true);
    ShowStatus(QStringLiteral("Trace mode is off: %1 results stored.").arg(m_trace.ResultsStored()),
               kColourBlack);
    emit TraceEnded();
}

void CCaptureImageDialog::OnIdentify() {
    const QString file =
        ChooseFile(this, QFileDialog::AcceptOpen,
                   QStringLiteral("Template Files (*.dat);;All Files (*)"), QStringLiteral("dat"));
    if (file.isEmpty())
        return;
    const DiagnosticsContext context = Context();
    // The outcome is not reported.
    RunOffGui([&] { (void)IdentifyTemplateFile(context, ToPath(file)); });
}

void CCaptureImageDialog::OnGetAc() {
    const DiagnosticsContext context = Context();
    RunOffGui([&] { (void)GetAccessControlFile(context); });
}

void CCaptureImageDialog::OnReadAc() {
    const QString file = ChooseFile(this, QFileDialog::AcceptOpen,
                                    QStringLiteral("Config Files (*.config);;All Files (*)"),
                                    QStringLiteral("config"));
    if (file.isEmpty())
        return;
    const WaitCursor wait;
    // The file is read; nothing else is done with it.
    std::vector<std::uint8_t> record;
    (void)ReadAccessControlFile(ToPath(file), record);
}

void CCaptureImageDialog::OnSet485Test() {
    const DiagnosticsContext context = Context();
    RunOffGui([&] { (void)SetRs485Test(context); });
}

void CCaptureImageDialog::done(int result) {
    if (m_bBusy)
        return; // an action is running (and no input is taken until it is done)
    if (m_trace.Running())
        RunOffGui([this] { m_trace.Stop(); });
    QDialog::done(result);
}

void CCaptureImageDialog::closeEvent(QCloseEvent* event) {
    if (m_bBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CCaptureImageDialog::ShowStatus(const QString& text, Colour colour) {
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    m_status->setPalette(palette);
    m_status->setText(text);
}

void CCaptureImageDialog::OnGui(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

void CCaptureImageDialog::SetStatusLine(int, std::string_view text, Colour colour) {
    const QString copy = ToQString(text);
    OnGui([this, &copy, colour] { ShowStatus(copy, colour); });
}

void CCaptureImageDialog::MessageBox(std::string_view text) {
    const QString copy = ToQString(text);
    OnGui([this, &copy] {
        QMessageBox::warning(this, QStringLiteral("Orvane Config"), copy, QMessageBox::Ok);
    });
}

void CCaptureImageDialog::AppendOutputLine(std::string_view line) {
    const QString copy = ToQString(line);
    OnGui([this, &copy] {
        ShowStatus(copy, kColourBlack);
        emit TraceResultStored(copy);
    });
}

} // namespace orvane::views

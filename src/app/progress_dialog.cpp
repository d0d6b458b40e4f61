#include "app/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "app/app_icons.h"

namespace orvane::app {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 0x00BBGGRR as a colour.
QColor ToQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace

CProgressDialog::CProgressDialog(QWidget* owner, WorkerRoutine worker)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_pfnWorker(std::move(worker)) {
    setObjectName(QStringLiteral("CProgressDialog"));
    setWindowTitle(QStringLiteral("Dialog")); // every worker replaces it

    m_icon = new QLabel(this);
    m_icon->setPixmap(AppIcon(IconId::Progress).pixmap(32, 32));
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* lines = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = new QLabel(this);
        m_lines[i]->setAccessibleName(QStringLiteral("Status line %1").arg(i + 1));
        m_lines[i]->setMinimumWidth(400);
        m_lines[i]->setTextFormat(Qt::PlainText);
        lines->addWidget(m_lines[i]);
    }
    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, m_upper);
    m_progress->setValue(0);
    lines->addWidget(m_progress);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setIcon(ThemeIcon(IconId::Stop));
    m_stop->setAutoDefault(false);
    m_stop->setDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    buttons->addStretch();
    lines->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addLayout(lines, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_stop, &QPushButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        RequestStopOrClose();
        QApplication::restoreOverrideCursor();
    });
}

CProgressDialog::~CProgressDialog() {
    if (m_worker.joinable())
        m_worker.join();
}

QLabel* CProgressDialog::StatusLabel(int line) const {
    return line >= 1 && line <= 3 ? m_lines[line - 1] : nullptr;
}

void CProgressDialog::RunModal() {
    m_bAutoStart = true;
    setWindowModality(Qt::ApplicationModal);
    // The worker starts from within the dialog's own loop, once the dialog runs.
    QMetaObject::invokeMethod(this, &CProgressDialog::StartWorker, Qt::QueuedConnection);
    exec();
}

void CProgressDialog::RunInBackground() {
    m_bAutoStart = false;
    setWindowModality(Qt::NonModal);
    show();
    StartWorker();
}

void CProgressDialog::StartWorker() {
    m_bRunning = true;
    SetMarquee(true);
    m_worker = std::thread([this] {
        m_pfnWorker(*this);
        // A worker that returned without Finish still ends its dialog.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_bRunning)
                    Finish();
            },
            Qt::QueuedConnection);
    });
}

void CProgressDialog::RequestStopOrClose() {
    if (m_bRunning) {
        m_bStopRequested = true;
        m_stop->setEnabled(false);
        return;
    }
    SetMarquee(false);
    CloseNow();
}

void CProgressDialog::CloseNow() {
    if (m_bClosing)
        return;
    m_bClosing = true;
    QDialog::done(QDialog::Accepted);
    if (!m_bAutoStart)
        deleteLater();
}

void CProgressDialog::OnGui(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

void CProgressDialog::SetCaption(std::string_view caption) {
    const QString text = ToQString(caption);
    OnGui([this, &text] { setWindowTitle(text); });
}

void CProgressDialog::SetStatusLine(int line, std::string_view text, Colour colour) {
    if (line < 1 || line > 3)
        return;
    const QString copy = ToQString(text);
    OnGui([this, line, &copy, colour] {
        QLabel* label = m_lines[line - 1];
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ToQColor(colour));
        label->setPalette(palette);
        label->setText(copy);
    });
}

void CProgressDialog::SetMarquee(bool on) {
    OnGui([this, on] {
        m_marquee = on;
        // A range of 0..0 is the bar's busy animation.
        if (on)
            m_progress->setRange(0, 0);
        else
            m_progress->setRange(0, m_upper);
    });
}

void CProgressDialog::SetProgressRange(std::uint16_t upper) {
    OnGui([this, upper] {
        // An empty count still shows an empty bar rather than the animation.
        m_upper = upper == 0 ? 1 : upper;
        if (!m_marquee)
            m_progress->setRange(0, m_upper);
    });
}

void CProgressDialog::SetProgressPosition(int position) {
    OnGui([this, position] { m_progress->setValue(position); });
}

void CProgressDialog::EnableStop(bool enabled) {
    // A stop once requested keeps the button grey.
    OnGui([this, enabled] { m_stop->setEnabled(enabled && !m_bStopRequested); });
}

void CProgressDialog::MessageBox(std::string_view text) {
    const QString copy = ToQString(text);
    OnGui([this, &copy] {
        QMessageBox::warning(this, QStringLiteral("Orvane Config"), copy, QMessageBox::Ok);
    });
}

void CProgressDialog::AppendOutputLine(std::string_view line) {
    const QString copy = ToQString(line);
    OnGui([this, &copy] { emit OutputLine(copy); });
}

void CProgressDialog::Finish() {
    OnGui([this] {
        m_bRunning = false;
        m_marquee = false;
        m_progress->setRange(0, m_upper);
        CloseNow();
    });
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    if (!m_bClosing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CProgressDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressDialog::reject() {
    if (m_bClosing) {
        QDialog::reject();
        return;
    }
    // Escape: a press of Stop.
    RequestStopOrClose();
}

} // namespace orvane::app

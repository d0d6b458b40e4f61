/*
 * Shows the progress of one worker routine and lets the user stop it. RunModal() and
 * RunInBackground() both lead to BeginWorker(), which starts the routine with the busy animation
 * on; the Show methods then change the caption, status lines and bar, and WorkerFinished() closes
 * the dialog through CloseNow(). While the worker runs, Stop and Escape only request a stop, so
 * the dialog stays until the worker is done. m_bClosing tells that close from the ones to refuse,
 * and m_bAutoStart marks a modal run.
 */
#include "app/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "ui/value_label.h"
#include "ui/wait_cursor.h"

namespace orvane::app {

CProgressDialog::CProgressDialog(QWidget* owner, WorkerRoutine worker, std::string what)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui::WindowWorkerHost(static_cast<QWidget&>(*this)), m_pfnWorker(std::move(worker)),
      m_what(std::move(what)) {
    setObjectName(QStringLiteral("CProgressDialog"));
    setWindowTitle(QStringLiteral("Dialog")); // every worker replaces it

    m_icon = new QLabel(this);
    m_icon->setPixmap(AppIcon(IconId::Progress).pixmap(32, 32));
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* lines = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = ui::NewValueLabel(QStringLiteral("Status line %1").arg(i + 1), this);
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
    // A focused auto-default button is clicked by Enter. With this off the key passes on to
    // keyPressEvent(), which swallows it.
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
        const ui::WaitCursor wait;
        RequestStopOrClose();
    });
}

CProgressDialog::~CProgressDialog() {
    // Called here because m_pfnWorker and the other members are already gone when the base
    // destructors run.
    EndWorker();
}

QLabel* CProgressDialog::StatusLabel(int line) const {
    return line >= 1 && line <= 3 ? m_lines[line - 1] : nullptr;
}

void CProgressDialog::RunModal() {
    m_bAutoStart = true;
    setWindowModality(Qt::ApplicationModal);
    // The worker starts from within the dialog's own loop, once the dialog runs.
    QMetaObject::invokeMethod(this, &CProgressDialog::BeginWorker, Qt::QueuedConnection);
    exec();
}

void CProgressDialog::RunInBackground() {
    m_bAutoStart = false;
    setWindowModality(Qt::NonModal);
    show();
    BeginWorker();
}

void CProgressDialog::BeginWorker() {
    ShowMarquee(true);
    StartWorker(m_what, m_pfnWorker);
}

void CProgressDialog::RequestStopOrClose() {
    if (Running()) {
        RequestStop();
        // Greyed so that the stop is requested once; the dialog closes later, from
        // WorkerFinished().
        m_stop->setEnabled(false);
        return;
    }
    ShowMarquee(false);
    CloseNow();
}

void CProgressDialog::CloseNow() {
    if (m_bClosing)
        return;
    // Set before done(), so that a close event or reject() arriving during it is let through.
    m_bClosing = true;
    QDialog::done(QDialog::Accepted);
    // A modal dialog is left to the caller waiting in RunModal(). A background one has no such
    // caller and deletes itself, deferred because its own methods are still on the stack.
    if (!m_bAutoStart)
        deleteLater();
}

void CProgressDialog::ShowCaption(const QString& caption) {
    setWindowTitle(caption);
}

void CProgressDialog::ShowStatusLine(int line, const QString& text, const QColor& colour) {
    QLabel* label = StatusLabel(line);
    if (label == nullptr)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    ui::ShowValue(label, text);
}

void CProgressDialog::ShowMarquee(bool on) {
    m_marquee = on;
    // A range of 0..0 is the bar's busy animation.
    if (on)
        m_progress->setRange(0, 0);
    else
        m_progress->setRange(0, m_upper);
}

void CProgressDialog::ShowProgressRange(int upper) {
    // An empty count still shows an empty bar rather than the animation.
    m_upper = upper == 0 ? 1 : upper;
    // During the animation the count is only stored, as a non-zero range would end it: 40 set now
    // becomes 0..40 at ShowMarquee(false).
    if (!m_marquee)
        m_progress->setRange(0, m_upper);
}

void CProgressDialog::ShowProgressPosition(int position) {
    // QProgressBar ignores a value outside its range: with 0..40, 41 leaves the bar as it was.
    m_progress->setValue(position);
}

void CProgressDialog::ShowStopEnabled(bool enabled) {
    // A stop once requested keeps the button grey.
    m_stop->setEnabled(enabled && !StopRequested());
}

void CProgressDialog::ShowOutputLine(const QString& line) {
    emit OutputLine(line);
}

void CProgressDialog::WorkerFinished() {
    m_marquee = false;
    m_progress->setRange(0, m_upper);
    CloseNow();
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    // A close from the window system is dropped without requesting a stop, unlike Escape.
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

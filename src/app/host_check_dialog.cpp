/*
 * Runs the checks of this PC on a detached thread and shows the outcome in a dialog. The
 * constructor builds the widgets and starts the first run; the thread works on its own copies and
 * hands the outcome to the run's Delivery, which queues it to the dialog's thread. There
 * ShowChecks or ShowFailure fills the widgets and clears running_, and until that happens
 * RunChecks refuses to start another run.
 */
#include "app/host_check_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <mutex>
#include <optional>
#include <thread>

#include "core/guarded_run.h"
#include "doctor/check_report.h"

namespace orvane::app {
namespace {

// Looks for a picture in the desktop's icon theme first and falls back to the style's standard
// one, since a theme may lack the name and would then give a null icon.
QIcon VerdictIcon(const QStyle* style, Verdict verdict) {
    const auto themed = [style](const char* name, QStyle::StandardPixmap fallback) {
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        return icon.isNull() ? style->standardIcon(fallback) : icon;
    };
    switch (verdict) {
    case Verdict::Pass:
        return themed("emblem-ok-symbolic", QStyle::SP_DialogApplyButton);
    case Verdict::Warn:
        return themed("dialog-warning-symbolic", QStyle::SP_MessageBoxWarning);
    case Verdict::Fail:
        return themed("dialog-error-symbolic", QStyle::SP_MessageBoxCritical);
    }
    // A verdict outside the cases above gets a null icon, which leaves its row without a picture.
    return {};
}

} // namespace

// Where a run hands its results: the dialog while it is open, nobody once it is gone. The
// dialog is only ever reached through an event posted to it, and it cannot go away while one is
// being posted; an event still queued when it goes is dropped with it.
struct CHostCheckDialog::Delivery {
    // Guards `dialog`, which the run's thread reads in Post and the dialog's destructor clears.
    std::mutex mutex;
    CHostCheckDialog* dialog = nullptr;

    void Post(std::vector<CheckResult> checks, std::optional<std::string> failure) {
        const std::lock_guard lock(mutex);
        if (dialog == nullptr)
            return;
        // The queued lambda can use this pointer without testing it again: it runs on the dialog's
        // own thread, so the dialog cannot be destroyed halfway through it.
        CHostCheckDialog* to = dialog;
        QMetaObject::invokeMethod(
            to,
            [to, checks = std::move(checks), failure = std::move(failure)]() mutable {
                // A failure takes precedence, and any checks that came with it are dropped.
                if (failure)
                    to->ShowFailure(*failure);
                else
                    to->ShowChecks(std::move(checks));
            },
            Qt::QueuedConnection);
    }
};

CHostCheckDialog::CHostCheckDialog(const QString& localAddress, QWidget* parent, Checks checks)
    : QDialog(parent), runChecks_(std::move(checks)) {
    setObjectName(QStringLiteral("CHostCheckDialog"));
    setWindowTitle(QStringLiteral("Check this PC"));
    // Taken once, here: Run again checks with the same address.
    options_.localAddress = localAddress.toStdString();
    options_.localSource = "selected in the Interface box";

    auto* intro = new QLabel(
        QStringLiteral("Whether this PC can find and reach the terminals: its adapters, the "
                       "link settings, the rights the program needs, the port and the firewall."),
        this);
    intro->setWordWrap(true);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("CheckList"));
    list_->setAccessibleName(QStringLiteral("Checks"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Check"), QStringLiteral("Result")});
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setWordWrap(true);
    // A result with advice takes more lines than one without, so each row needs a height of its
    // own.
    list_->setUniformRowHeights(false);
    list_->header()->setStretchLastSection(true);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->setColumnWidth(0, 150);
    // The list views' look: selected rows white on RGB(70, 140, 255), the header RGB(220, 220,
    // 255), a plain box frame.
    QPalette colours = list_->palette();
    // Both groups are set so that the selected row keeps its colours when the window loses the
    // focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, QColor(70, 140, 255));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    colours.setColor(QPalette::Button, QColor(220, 220, 255));
    list_->setPalette(colours);
    list_->header()->setPalette(colours);
    list_->setFrameShape(QFrame::Box);
    list_->setFrameShadow(QFrame::Plain);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("CheckSummary"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Buttons with the action role do not close the dialog; only Close does, through rejected().
    runAgain_ = buttons->addButton(QStringLiteral("Run again"), QDialogButtonBox::ActionRole);
    runAgain_->setObjectName(QStringLiteral("RunAgain"));
    copy_ = buttons->addButton(QStringLiteral("Copy to clipboard"), QDialogButtonBox::ActionRole);
    copy_->setObjectName(QStringLiteral("CopyReport"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(runAgain_, &QPushButton::clicked, this, &CHostCheckDialog::RunChecks);
    connect(copy_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(ReportText()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(list_, 1);
    layout->addWidget(summary_);
    layout->addWidget(buttons);
    resize(760, 460);

    // Comes last because a run uses the list, the summary and both buttons at once.
    RunChecks();
}

// Only the latest Delivery has to be cut off. An earlier run has already posted its outcome,
// because running_ stays set until that outcome is shown and no new run starts before then.
CHostCheckDialog::~CHostCheckDialog() {
    if (delivery_) {
        const std::lock_guard lock(delivery_->mutex);
        delivery_->dialog = nullptr;
    }
}

void CHostCheckDialog::RunChecks() {
    if (running_)
        return;
    running_ = true;
    runAgain_->setEnabled(false);
    copy_->setEnabled(false);
    summary_->setText(QStringLiteral("Checking..."));
    list_->clear();
    // A new one for each run, shared with its thread, so the mutex is still there when the thread
    // outlives the dialog.
    delivery_ = std::make_shared<Delivery>();
    delivery_->dialog = this;
    // Detached: the thread holds everything it uses (its copies and the delivery), so it may
    // outlive the dialog; the checks end by themselves (the firewall program has a time-out).
    const auto start = [delivery = delivery_, options = options_, run = runChecks_] {
        // The captures are copied once more for the thread, since `start` is a local that is gone
        // when RunChecks returns.
        std::thread([delivery, options, run] {
            // Stays empty unless `run` returns normally, as the assignment comes after the call.
            std::vector<CheckResult> checks;
            std::optional<std::string> failure =
                CatchInternalError("the checks of this PC", [&] { checks = run(options); });
            // An exception that leaves a thread's function ends the whole program, so one thrown
            // while posting has to stop here.
            try {
                delivery->Post(std::move(checks), std::move(failure));
            } catch (...) {
                // No memory left to post with; the dialog stays at "Checking...".
            }
        }).detach();
    };
    if (const std::optional<std::string> failure =
            CatchInternalError("the checks of this PC", start))
        ShowFailure(*failure); // no thread to run them on
}

void CHostCheckDialog::ShowChecks(std::vector<CheckResult> checks) {
    // Kept beyond the display because ReportText builds its text from them.
    checks_ = std::move(checks);
    list_->clear();
    int failed = 0;
    int warned = 0;
    for (const CheckResult& c : checks_) {
        // Giving the list as parent appends the row and makes the list its owner, so clear()
        // deletes it.
        auto* item = new QTreeWidgetItem(list_);
        item->setIcon(0, VerdictIcon(style(), c.verdict));
        item->setText(0, QString::fromStdString(c.name));
        QString text = QString::fromStdString(c.detail);
        // Advice goes on a line of its own: detail "a" with advice "b" shows "a" and below it an
        // arrow and "b".
        if (!c.advice.empty())
            text += QStringLiteral("\n\u2192 ") + QString::fromStdString(c.advice);
        item->setText(1, text);
        item->setToolTip(1, text);
        // The verdict as a number, so that a row's outcome can be read without comparing icons.
        item->setData(0, Qt::UserRole, static_cast<int>(c.verdict));
        failed += c.verdict == Verdict::Fail ? 1 : 0;
        warned += c.verdict == Verdict::Warn ? 1 : 0;
    }
    // One failure and two warnings give "1 failed, 2 to look at."
    summary_->setText(failed + warned == 0
                          ? QStringLiteral("Every check passed.")
                          : QStringLiteral("%1 failed, %2 to look at.").arg(failed).arg(warned));
    running_ = false;
    runAgain_->setEnabled(true);
    copy_->setEnabled(true);
    // Emitted after running_ is cleared, so a slot connected to it may start the next run.
    emit ChecksDone();
}

// The copy button stays disabled, because with checks_ emptied there are no results to copy.
void CHostCheckDialog::ShowFailure(const std::string& text) {
    checks_.clear();
    list_->clear();
    summary_->setText(QString::fromStdString(text));
    running_ = false;
    runAgain_->setEnabled(true);
    emit ChecksDone();
}

// During a run this still gives the results of the run before, as checks_ is replaced only when a
// run ends.
QString CHostCheckDialog::ReportText() const {
    return QString::fromStdString(CheckReport(checks_));
}

} // namespace orvane::app

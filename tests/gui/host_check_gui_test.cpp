// Help > "Check this PC" with the checks put in place by the test (no network): the dialog may
// be closed while a run is going, without waiting for it, and the run then ends on its own;
// a run that throws is shown as a failure, and the dialog can run again.

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/host_check_dialog.h"
#include "gui_main.h"

using namespace orvane;
using namespace orvane::app;

namespace {

constexpr int kRunBound = 60000; // ms a run of the test's checks may take on a loaded machine

// Checks that hold until the test lets them go, or until a bound passes (so that a dialog that
// waits for them still ends the test, as a failure).
struct HeldChecks {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    std::atomic<bool> finished{false};

    std::vector<CheckResult> Run() {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::milliseconds(kRunBound), [this] { return released; });
        finished = true;
        return {{"firewall", Verdict::Pass, "held", {}}};
    }
    bool Started() {
        const std::lock_guard lock(mutex);
        return started;
    }
    void Release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace

class HostCheckGuiTest : public QObject {
    Q_OBJECT

private slots:
    void closingWhileARunGoesOnDoesNotWaitForIt() {
        auto held = std::make_shared<HeldChecks>();
        std::weak_ptr<HeldChecks> inUse = held;
        auto* dialog = new CHostCheckDialog(QStringLiteral("198.18.0.1"), nullptr,
                                            [held](const DoctorOptions&) { return held->Run(); });
        dialog->show();
        QTRY_VERIFY_WITH_TIMEOUT(held->Started(), kRunBound);
        QVERIFY(dialog->Running());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("CheckSummary"))->text(),
                 QStringLiteral("Checking..."));

        dialog->reject();
        delete dialog;
        // Closed and gone while the checks still hold: nothing waited for them.
        QVERIFY(!held->finished);

        held->Release();
        held.reset();
        // The run ends on its own and lets go of what it held; its result goes nowhere.
        QTRY_VERIFY_WITH_TIMEOUT(inUse.expired(), kRunBound);
        QCoreApplication::processEvents();
    }

    void aRunThatThrowsIsShownAsAFailure() {
        int runs = 0;
        CHostCheckDialog dialog(QStringLiteral("198.18.0.1"), nullptr,
                                [&runs](const DoctorOptions&) -> std::vector<CheckResult> {
                                    if (++runs == 1)
                                        throw std::runtime_error("no adapter table");
                                    return {{"adapters", Verdict::Warn, "one", "look"}};
                                });
        QSignalSpy done(&dialog, &CHostCheckDialog::ChecksDone);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kRunBound);
        QVERIFY(!dialog.Running());
        auto* summary = dialog.findChild<QLabel*>(QStringLiteral("CheckSummary"));
        QCOMPARE(summary->text(),
                 QStringLiteral("Internal error in the checks of this PC: no adapter table"));
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("CheckList"));
        QCOMPARE(tree->topLevelItemCount(), 0);
        QVERIFY(dialog.ReportText().isEmpty());

        // The dialog is still usable: a second run shows its checks.
        auto* again = dialog.findChild<QPushButton*>(QStringLiteral("RunAgain"));
        QVERIFY(again->isEnabled());
        again->click();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, kRunBound);
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(summary->text(), QStringLiteral("0 failed, 1 to look at."));
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("CopyReport"))->isEnabled());
    }
};

ORVANE_GUI_TEST_MAIN(HostCheckGuiTest)
#include "host_check_gui_test.moc"

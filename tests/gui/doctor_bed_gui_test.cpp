// Help > "Check this PC" in the test bed (root): the dialog runs every check off the window's
// thread, shows one row per check with its verdict, copies the same report the command line
// prints, and runs again on request; closed while an nft that never answers holds the checks,
// it goes at once. The test's thread is in the bed's PC namespace, so the checks look at the
// bed's adapters and open nothing outside it.

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <memory>
#include <unistd.h>

#include "app/host_check_dialog.h"
#include "app/main_frame.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "registry/device_list.h"

using namespace orvane;
using namespace orvane::app;

namespace {

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 402001, "deviceType": 1, "ip": "198.18.4.1", "mask": "255.255.0.0"}
]})";

constexpr int kRunBound = 60000; // ms the checks may take on a loaded machine

} // namespace

class DoctorBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
private slots:
    void initTestCase() {
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
    }

    void cleanupTestCase() { CloseWindow(); }

    void checkThisPcFromTheHelpMenu() {
        auto* action = frame->findChild<QAction*>(QStringLiteral("ID_APP_CHECKPC"));
        QVERIFY(action != nullptr);
        QCOMPARE(action->text(), QStringLiteral("Check this PC"));

        QStringList rows;
        QStringList verdicts;
        QString summary;
        QString copied;
        QString report;
        int runs = 0;
        int secondRows = -1;
        bool closed = false;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CHostCheckDialog*>(modal);
            if (dialog == nullptr || dialog->Running())
                return false;
            auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("CheckList"));
            ++runs;
            if (runs == 1) {
                for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                    QTreeWidgetItem* item = tree->topLevelItem(i);
                    rows << item->text(0);
                    verdicts << QString::number(item->data(0, Qt::UserRole).toInt());
                    if (item->icon(0).isNull())
                        verdicts << QStringLiteral("no icon");
                }
                summary = dialog->findChild<QLabel*>(QStringLiteral("CheckSummary"))->text();
                test::Screenshot(dialog, QStringLiteral("check-this-pc"));
                dialog->findChild<QPushButton*>(QStringLiteral("CopyReport"))->click();
                copied = QApplication::clipboard()->text();
                report = dialog->ReportText();
                dialog->findChild<QPushButton*>(QStringLiteral("RunAgain"))->click();
                return false; // the second run
            }
            secondRows = tree->topLevelItemCount();
            dialog->reject();
            closed = true;
            return true;
        });
        test::Trigger(action); // returns when the dialog is closed
        QTRY_VERIFY_WITH_TIMEOUT(driver.Done(), kRunBound);
        QVERIFY(closed);
        QCOMPARE(secondRows, 7);
        QCOMPARE(rows, (QStringList{"adapters", "link settings", "capture", "icmp", "routes",
                                    "udp port", "firewall"}));
        // Root in the bed: every check passes (the verdict kept with the row is Pass, 0).
        QCOMPARE(verdicts, QStringList(7, QStringLiteral("0")));
        QCOMPARE(summary, QStringLiteral("Every check passed."));
        QVERIFY(report.startsWith(
            QStringLiteral("pass  adapters       198.18.0.1 selected in the Interface box")));
        QCOMPARE(copied, report);
    }

    void closingWhileNftHangsDoesNotWait() {
        // A stand-in nft first on the test's PATH that never answers, and says who it is.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString pidFile = bin.filePath(QStringLiteral("nft.pid"));
        QFile nft(bin.filePath(QStringLiteral("nft")));
        QVERIFY(nft.open(QIODevice::WriteOnly));
        nft.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep infinity\n")
                      .arg(pidFile)
                      .toUtf8());
        nft.close();
        nft.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });

        const auto nftPid = [&pidFile]() -> pid_t {
            QFile file(pidFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
        };
        auto* action = frame->findChild<QAction*>(QStringLiteral("ID_APP_CHECKPC"));
        QVERIFY(action != nullptr);
        bool closed = false;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CHostCheckDialog*>(modal);
            if (dialog == nullptr || !dialog->Running() || nftPid() == 0)
                return false; // not yet at the firewall check
            dialog->reject();
            closed = true;
            return true;
        });
        test::Trigger(action); // returns when the dialog is closed and gone
        QTRY_VERIFY_WITH_TIMEOUT(driver.Done(), kRunBound);
        QVERIFY(closed);
        const pid_t pid = nftPid();
        QVERIFY(pid > 0);
        // The dialog went while the checks were still held by nft.
        QCOMPARE(kill(pid, 0), 0);
        // The checks end on their own: nft is killed at its time-out and reaped.
        QTRY_VERIFY_WITH_TIMEOUT(kill(pid, 0) != 0, kRunBound);
    }
};

ORVANE_GUI_TEST_MAIN(DoctorBedGuiTest)
#include "doctor_bed_gui_test.moc"

// The Troubleshooting page against a simulated site in the test bed (root): a Ping run's
// transcript in the output list, a network test in the background while the window stays
// usable, and closing the window while that test runs. The test's thread is in the bed's PC
// namespace, so the window and its workers talk only inside the bed.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <memory>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "bed_core.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "link/frame/link_settings.h"
#include "troubleshoot/views/log_list_box.h"
#include "troubleshoot/views/ping_option.h"
#include "troubleshoot/views/test_option.h"
#include "troubleshoot/views/troubleshooting_option.h"
#include "troubleshoot/views/troubleshooting_view.h"

using namespace orvane;
using namespace orvane::app;

namespace {

const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 401004, "deviceType": 5, "ip": "198.18.4.4", "mask": "255.255.0.0"},
  {"deviceId": 401003, "deviceType": 1, "ip": "198.18.4.3", "mask": "255.255.0.0"}
]})";

constexpr int kRunBound = 120000; // ms a run may take on a loaded machine before we give up

// Dates vary from run to run.
QString Masked(const QString& line) {
    static const QRegularExpression date(QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
    return QString(line).replace(date, QStringLiteral("DATE"));
}

} // namespace

class TroubleshootBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    QTemporaryDir folder;

    views::CTroubleshootingView* View() const { return frame->TroubleshootingView(); }
    views::CTroubleshootingOption* Options() const { return frame->TroubleshootingOptionView(); }

    // Checks exactly the terminals with these IDs in the Troubleshooting tree.
    void CheckOnly(std::initializer_list<std::uint32_t> ids) {
        frame->TroubleshootPane()->RebuildTestTree();
        QTreeWidget* tree = frame->TroubleshootPane()->Tree();
        for (int r = 0; r < tree->topLevelItemCount(); ++r) {
            QTreeWidgetItem* root = tree->topLevelItem(r);
            for (int i = 0; i < root->childCount(); ++i) {
                const bool on =
                    std::find(ids.begin(), ids.end(), ItemDeviceId(root->child(i))) != ids.end();
                root->child(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            }
        }
        QCOMPARE(frame->TroubleshootPane()->CountCheckedDevices(), static_cast<int>(ids.size()));
    }

    // The Network Test page set for a short background test with a log in the folder.
    void SetBackgroundTest(bool ping, bool connection) {
        views::CTestOption* page = Options()->TestOption();
        page->DefaultButton()->click();
        page->AllBox()->click();
        if (ping)
            page->PingBox()->click();
        if (connection)
            page->ConnectionBox()->click();
        page->LevelBox()->setCurrentIndex(0); // Minimal
        page->LogFileEdit()->setText(folder.filePath(QStringLiteral("site.test")));
        page->BackgroundBox()->click();
        Options()->Tabs()->setCurrentIndex(2);
    }

private slots:
    void initTestCase() {
        // The list as a search leaves it.
        OpenWindow(kSite, [](CDeviceList& terminals) {
            for (const auto& [id, type, ip] :
                 {std::tuple{401004u, 5, "198.18.4.4"}, std::tuple{401003u, 1, "198.18.4.3"}}) {
                DeviceInfo device = test::Device(id, type);
                device.ipAddress = inet_addr(ip);
                device.subnetMask = inet_addr("255.255.0.0");
                device.port = 1470;
                QVERIFY(terminals.AddDevice(device) != nullptr);
            }
        });
        if (!WindowOpen())
            return;
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
    }

    void cleanupTestCase() { CloseWindow(); }

    void pingWritesItsTranscriptIntoTheList() {
        CheckOnly({401004});
        views::CPingOption* page = Options()->PingOption();
        page->TimesEdit()->setText(QStringLiteral("3"));
        page->IntervalEdit()->setText(QStringLiteral("100"));
        QString caption;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CProgressDialog*>(modal);
            if (dialog == nullptr || dialog->StatusLabel(2)->text().isEmpty())
                return false;
            caption = dialog->windowTitle();
            test::Screenshot(dialog, QStringLiteral("progress-ping"));
            return true;
        });
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_PING));
        QCOMPARE(caption, QStringLiteral("Ping Test"));
        QVERIFY(frame->ActiveDialog() == nullptr);

        const QStringList lines = View()->Lines();
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines[0], QStringLiteral("Pinging 198.18.4.4 with 32 bytes of data:"));
        QCOMPARE(lines[1], QString());
        const QRegularExpression reply(
            QStringLiteral(R"(^Reply from 198\.18\.4\.4: bytes=32 time(<1ms|=\d+ ms)$)"));
        for (int i = 2; i < 5; ++i)
            QVERIFY2(reply.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QCOMPARE(lines.mid(5, 5),
                 (QStringList{QString(), QStringLiteral("Ping statistics for 198.18.4.4:"),
                              QStringLiteral("    Packets: Sent = 3, Received = 3, Lost = 0 (0% "
                                             "loss),"),
                              QString(),
                              QStringLiteral("Approximate round trip times in milli-seconds:")}));
        QVERIFY(lines[10].startsWith(QStringLiteral("    Minimum = ")));
        QCOMPARE(lines[11], QString());
        // The last line is selected, so the list shows it.
        QCOMPARE(View()->List()->currentRow(), 11);

        Options()->Tabs()->setCurrentIndex(0);
        test::Screenshot(frame.get(), QStringLiteral("window-troubleshooting-ping"));
    }

    void backgroundTestLeavesTheWindowUsable() {
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_CLEAR));
        CheckOnly({401004, 401003}); // the tree sorts 401003 first
        SetBackgroundTest(true, true);
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_NETWORK));
        // The command returned with the test still going and no window blocked.
        CProgressDialog* dialog = frame->BackgroundDialog();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The status bar tells that the test goes on, and how far; its notice raises the dialog.
        QToolButton* notice = frame->RunNotice();
        QVERIFY(notice != nullptr);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().startsWith(QStringLiteral("Network test running")));
        QTRY_VERIFY_WITH_TIMEOUT(notice->text().contains(QStringLiteral(": device ")), kRunBound);
        QVERIFY(notice->text() == QStringLiteral("Network test running: device 1 of 2") ||
                notice->text() == QStringLiteral("Network test running: device 2 of 2"));
        dialog->hide();
        notice->click();
        QVERIFY(dialog->isVisible());
        test::Screenshot(frame.get(), QStringLiteral("window-troubleshooting-background"));

        // Pages switch, and a second run is refused while this one goes.
        frame->PageButton(CMainFrame::PageNetwork)->click();
        QCOMPARE(frame->CurrentPage(), CMainFrame::PageNetwork);
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QString message;
        {
            test::ModalDriver driver(
                [&](QWidget* modal) { return test::AnswerMessageBox(modal, &message); });
            test::Trigger(frame->Action(ID_TROUBLESHOOTING_PING));
        }
        QCOMPARE(message,
                 QStringLiteral("A capture or network test is still running in the background."));
        QCOMPARE(frame->BackgroundDialog(), dialog);

        QTRY_VERIFY_WITH_TIMEOUT(frame->BackgroundDialog() == nullptr, kRunBound);
        QVERIFY(!notice->isVisible());
        QStringList masked;
        for (const QString& line : View()->Lines())
            masked << Masked(line);
        // Each run's header, then what it found; a verdict per device before the end line.
        const QString pinged = QStringLiteral("    Ping: 4 sent, 4 received, 0% loss");
        const QStringList connected = {
            QStringLiteral("    Connection: Try = 4, Success = 4, Failure = 0"),
            QStringLiteral("    Check Status: Try = 4, Success = 4, Failure = 0"),
            QStringLiteral("    Read Log Cache: Try = 4, Success = 4, Failure = 0")};
        QStringList expected = {QStringLiteral("Start networking test at DATE"), QString()};
        for (const QString& device : {QStringLiteral("[1/2] Device 401003(198.18.4.3)"),
                                      QStringLiteral("[2/2] Device 401004(198.18.4.4)")}) {
            expected << device + QStringLiteral(": Ping Test 1") << QString() << pinged << QString()
                     << device + QStringLiteral(": Connection Test 1") << QString() << connected
                     << QString();
        }
        expected << QStringLiteral("Device 401003(198.18.4.3): passed")
                 << QStringLiteral("Device 401004(198.18.4.4): passed") << QString()
                 << QStringLiteral("End networking test at DATE") << QString();
        QCOMPARE(masked, expected);
        QFile log(folder.filePath(QStringLiteral("site.test")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().startsWith("Start networking test at "));
        test::Screenshot(frame.get(), QStringLiteral("window-troubleshooting-test"));
    }

    // Last: the window closes here.
    void closingWithABackgroundRunStopsItFirst() {
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_CLEAR));
        CheckOnly({401004});
        SetBackgroundTest(false, true);
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_NETWORK));
        CProgressDialog* dialog = frame->BackgroundDialog();
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!View()->Lines().isEmpty(), kRunBound); // the test has begun
        QVERIFY(!frame->close()); // asked to stop; the window waits for it
        QVERIFY(frame->isVisible());
        QVERIFY(!dialog->StopButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), kRunBound);
        QVERIFY(frame->BackgroundDialog() == nullptr);
        // The stopped test still ended its transcript.
        QVERIFY(View()->Lines().size() >= 2);
        QVERIFY(Masked(View()->Lines().at(View()->Lines().size() - 2)) ==
                QStringLiteral("End networking test at DATE"));
    }
};

ORVANE_GUI_TEST_MAIN(TroubleshootBedGuiTest)
#include "troubleshoot_bed_gui_test.moc"

// The window side of the workers, without a network: a worker that throws ends in the
// internal-error message and leaves the window and the device list as they were; a worker that
// returns without Finish still closes its dialog; a status line shows the reason of a failure
// code after it, and a message box shows the reason beside the program's own message; a dialog
// destroyed while its worker waits on the window lets the worker go. Nothing here opens a
// socket: the workers are the test's own.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "core/result_codes.h"
#include "discovery/views/main_list_view.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

struct Box {
    QString text;
    QString reason; // the informative text
};

// Presses OK on a message box; what it showed goes to `box`.
bool AnswerBox(QWidget* modal, Box& box) {
    auto* shown = qobject_cast<QMessageBox*>(modal);
    if (shown == nullptr)
        return false;
    box = {shown->text(), shown->informativeText()};
    shown->button(QMessageBox::Ok)->click();
    return true;
}

} // namespace

class WorkerHostGuiTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<CMainFrame> frame;

private slots:
    void init() {
        list = std::make_unique<CDeviceList>();
        FrameOptions options;
        options.interfaces = [] { return std::vector<std::string>{"198.18.0.1"}; };
        frame = std::make_unique<CMainFrame>(*list, options);
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
    }

    void cleanup() { frame.reset(); }

    void aWorkerThatThrowsEndsInTheInternalErrorMessage() {
        test::Fill(*list, {{10, {{20, 3}}}, {9}});
        frame->ListView()->RebuildList(*list);
        const std::string layout = test::Layout(*list);
        const int rows = frame->ListView()->model()->rowCount();

        Box box;
        test::ModalDriver driver([&](QWidget* modal) { return AnswerBox(modal, box); });
        frame->RunWorker("Test Worker", [](WorkerHost& host) {
            host.SetCaption("Test");
            host.SetStatusLine1("Working.");
            throw std::runtime_error("the test's own fault");
        });
        QVERIFY(driver.Done());
        QCOMPARE(box.text, QStringLiteral("Internal error in Test Worker: the test's own fault"));
        QCOMPARE(box.reason, QString());
        // The dialog closed as after any worker; the window and the list are as they were.
        QVERIFY(frame->ActiveDialog() == nullptr);
        QVERIFY(frame->isVisible());
        QCOMPARE(test::Layout(*list), layout);
        QCOMPARE(frame->ListView()->model()->rowCount(), rows);
    }

    void aWorkerThatReturnsWithoutFinishStillClosesItsDialog() {
        std::atomic<bool> ran{false};
        // Returns only once the dialog has closed.
        frame->RunWorker("Test", [&](WorkerHost& host) {
            host.SetStatusLine1("Working.");
            ran = true;
        });
        QVERIFY(ran);
        QVERIFY(frame->ActiveDialog() == nullptr);
    }

    void aStatusLineShowsTheReasonOfAFailureCodeOnly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("failure code") << QStringLiteral("Cannot apply to device 520004: -112")
                                      << QStringLiteral("Cannot apply to device 520004: -112 "
                                                        "(no TCP connection within 2 seconds)");
        // A count ends in a number as well: 0 and 3 are codes too, but not here.
        QTest::newRow("count 0") << QStringLiteral("Captured Packets: 0")
                                 << QStringLiteral("Captured Packets: 0");
        QTest::newRow("count 3") << QStringLiteral("Captured Packets: 3")
                                 << QStringLiteral("Captured Packets: 3");
        QTest::newRow("unnamed code") << QStringLiteral("Cannot capture packets: -9999")
                                      << QStringLiteral("Cannot capture packets: -9999");
        QTest::newRow("no code") << QStringLiteral("Found 3 devices.")
                                 << QStringLiteral("Found 3 devices.");
    }

    void aStatusLineShowsTheReasonOfAFailureCodeOnly() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The worker's message box stands over the dialog while the test reads its line.
        QString line;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr)
                return false;
            if (auto* dialog = qobject_cast<CProgressDialog*>(box->parentWidget()))
                line = dialog->StatusLabel(2)->text();
            box->button(QMessageBox::Ok)->click();
            return true;
        });
        const std::string copy = text.toStdString();
        frame->RunWorker("Test", [&copy](WorkerHost& host) {
            host.SetStatusLine2(copy, kColourRed);
            host.MessageBox("Done.");
            host.Finish();
        });
        QVERIFY(driver.Done());
        QCOMPARE(line, shown);
    }

    void aWorkersMessageShowsTheReasonBesideIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("code") << QStringLiteral("Cannot open the UDP socket: -102")
                              << QStringLiteral("the local address could not be bound");
        QTest::newRow("code and hint")
            << QStringLiteral("Cannot search devices: -300\nCheck the capture rights.")
            << QStringLiteral("no capture adapter carries the local address");
        QTest::newRow("no code") << QStringLiteral("Cannot connect to the device!") << QString();
        QTest::newRow("unnamed code") << QStringLiteral("Cannot refresh: -9999") << QString();
    }

    void aWorkersMessageShowsTheReasonBesideIt() {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        Box box;
        test::ModalDriver driver([&](QWidget* modal) { return AnswerBox(modal, box); });
        const std::string copy = text.toStdString();
        frame->RunWorker("Test", [&copy](WorkerHost& host) {
            host.MessageBox(copy);
            host.Finish();
        });
        QVERIFY(driver.Done());
        // The program's own message word for word; the reason beside it.
        QCOMPARE(box.text, text);
        QCOMPARE(box.reason, reason);
    }

    void aFailedOpenShowsTheReasonBesideTheMessage() {
        // An event-log file that ends before its header does.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("short.log"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02\x03", 3);
        file.close();
        frame->PageButton(CMainFrame::PageLog)->click();

        Box box;
        test::ModalDriver driver([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, protected
                return false;
            }
            return AnswerBox(modal, box);
        });
        test::ClickBarButton(frame->LogBar(), frame->Action(ID_LOG_OPEN));
        QVERIFY(driver.Done());
        QCOMPARE(box.text, QStringLiteral("Cannot load the log file: %1").arg(kFileShortRead));
        QCOMPARE(box.reason, QStringLiteral("the file is shorter than it announces"));
    }

    void aDialogDestroyedWhileItsWorkerWaitsOnItLetsTheWorkerGo() {
        std::atomic<bool> calling{false};
        std::atomic<bool> sawStop{false};
        auto* dialog = new CProgressDialog(
            frame.get(),
            [&](WorkerHost& host) {
                while (!host.StopRequested()) {
                    calling = true;
                    calling.notify_all();
                    // Waits for the GUI thread, which is not serving it.
                    host.SetStatusLine2("Working.");
                }
                sawStop = true;
            },
            "Test Worker");
        dialog->RunInBackground();
        calling.wait(false);
        // Returns only when the worker's call was let go and its thread has ended.
        delete dialog;
        QVERIFY(sawStop);
    }
};

ORVANE_GUI_TEST_MAIN(WorkerHostGuiTest)
#include "worker_host_gui_test.moc"

// The event-log archive in the window against simulated terminals in the test bed (root):
// Collect All fills the archive, the Archive root shows its rows a page at a time, filtered by
// the device and user boxes, and Export CSV of what is shown equals the command line's query
// for the same filter. The test's thread is in the bed's PC namespace, so the window and its
// workers' threads talk only inside the bed.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"
#include "support/event_records.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <memory>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "archive/log_archive.h"
#include "bed_core.h"
#include "eventlog/event_filter.h"
#include "eventlog/views/log_list_view.h"
#include "eventlog/views/log_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// Terminal 711 holds 600 generated records (more than two of the list's pages), 712 five
// given ones of users 9 and 10; nothing listens on the command port of 713.
const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": 711, "deviceType": 1, "ip": "198.18.7.11", "mask": "255.255.0.0",
     "events": {"generate": 600, "firstTime": 1710028800}},
    {"deviceId": 712, "deviceType": 1, "ip": "198.18.7.12", "mask": "255.255.0.0",
     "events": [
       {"code": 130, "attendance": 65535, "time": 1710028860, "user": 9, "device": 712},
       {"code": 23, "attendance": 2, "time": 1710028920, "user": 10, "device": 0},
       {"code": 210, "attendance": 65535, "time": 1710288000, "user": 9, "device": 1},
       {"code": 39, "attendance": 65535, "time": 1710288001, "user": 10, "device": 712},
       {"code": 249, "attendance": 65535, "time": 1710288002, "user": 9, "device": 712}
     ]},
    {"deviceId": 713, "deviceType": 1, "ip": "198.18.7.13", "mask": "255.255.0.0",
     "tcpFaults": {"refuse": true}}
  ]
})";

} // namespace

class ArchiveBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    test::ZoneGuard utc{"UTC0"};
    QTemporaryDir folder;
    QString archivePath;

    views::CLogListView* List() const { return frame->EventLogList(); }
    views::CLogOptionView* Filter() const { return frame->EventLogFilter(); }

    std::unique_ptr<LogArchive> OpenOwnArchive() {
        std::unique_ptr<LogArchive> archive;
        const ArchiveStatus s = OpenLogArchive(archivePath.toStdString(), archive);
        if (!s.Ok())
            qWarning("%s", s.error.c_str());
        return archive;
    }

    // Sets the boxes and presses Apply.
    void ApplyBoxes(const QString& device, const QString& user) {
        Filter()->DeviceBox()->setText(device);
        Filter()->UserBox()->setText(user);
        QTest::mouseClick(Filter()->ApplyButton(), Qt::LeftButton);
    }

    // What `orvane archive query --csv` prints for the archive and `args`.
    QByteArray CliCsv(const QStringList& args) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), folder.path());
        cli.setProcessEnvironment(env);
        cli.start(qEnvironmentVariable("ORVANE_CLI"),
                  QStringList{QStringLiteral("archive"), QStringLiteral("query"),
                              QStringLiteral("--csv"), QStringLiteral("--archive"), archivePath} +
                      args);
        if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
            qWarning("orvane: %s", cli.readAllStandardError().constData());
        return cli.readAllStandardOutput();
    }

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        archivePath = folder.filePath(QStringLiteral("collected.sqlite"));
        OpenWindow(kSite, [](CDeviceList& terminals) {
            test::Fill(terminals, {{711}, {712}, {713}});
            for (const auto& [id, ip] :
                 {std::pair{711u, "198.18.7.11"}, std::pair{712u, "198.18.7.12"},
                  std::pair{713u, "198.18.7.13"}}) {
                DeviceInfo& device = *terminals.FindDevice(id);
                device.ipAddress = inet_addr(ip);
                device.subnetMask = inet_addr("255.255.0.0");
                device.port = 1470;
            }
        });
        if (!WindowOpen())
            return;
        frame->SetArchiveLocation(archivePath);
        frame->DevicePane()->RebuildDeviceTree();
        frame->PageButton(CMainFrame::PageLog)->click();
    }

    void cleanupTestCase() { CloseWindow(); }

    void collectAllFillsTheArchive() {
        QString message;
        test::ModalDriver driver([&](QWidget* modal) {
            if (qobject_cast<CProgressDialog*>(modal) == nullptr)
                test::AnswerMessageBox(modal, &message);
            return false; // on to the next collection's message
        });
        test::ClickBarButton(frame->LogBar(), frame->Action(ID_LOG_COLLECTALL));
        // The terminal that takes no connection is named once the dialog has gone.
        QVERIFY2(message.startsWith(QStringLiteral("Some event logs were not collected:\n713  "
                                                   "failed  ")),
                 qPrintable(message));
        QCOMPARE(message.count(QLatin1Char('\n')), 1);

        auto archive = OpenOwnArchive();
        QVERIFY(archive != nullptr);
        std::vector<TerminalSummary> terminals;
        QVERIFY(archive->Summaries(terminals).Ok());
        QCOMPARE(terminals.size(), std::size_t{2});
        QCOMPARE(terminals[0].terminal.deviceId, 711u);
        QCOMPARE(terminals[0].records, std::uint64_t{600});
        QCOMPARE(terminals[1].terminal.deviceId, 712u);
        QCOMPARE(terminals[1].records, std::uint64_t{5});

        // A second collection adds nothing: the logs are already there.
        message.clear();
        test::ClickBarButton(frame->LogBar(), frame->Action(ID_LOG_COLLECTALL));
        QVERIFY(message.contains(QStringLiteral("713  failed")));
        std::uint64_t count = 0;
        QVERIFY(archive->CountRows({}, count).Ok());
        QCOMPARE(count, std::uint64_t{605});
    }

    void archiveRootShowsEveryRowPageByPage() {
        QTreeWidget* tree = frame->LogPane()->Tree();
        tree->setCurrentItem(frame->LogPane()->ArchiveItem());
        QVERIFY(List()->ShowsArchive());
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Archive(605 records)"));
        const QAbstractItemModel* model = List()->model();
        QCOMPARE(model->rowCount(), 605);

        // Every cell as the archive's own rows give it, walked backwards and forwards so
        // pages leave the cache and come back.
        auto archive = OpenOwnArchive();
        QVERIFY(archive != nullptr);
        std::vector<ArchiveRow> rows;
        QVERIFY(archive->FetchRows({}, 0, 605, rows).Ok());
        QCOMPARE(rows.size(), std::size_t{605});
        for (const int row : {604, 0, 300, 255, 256, 511, 512, 3, 604}) {
            for (int column = 0; column < kEventColumnCount; ++column)
                QCOMPARE(model->index(row, column).data().toString(),
                         QString::fromStdString(
                             EventCellText(rows[static_cast<std::size_t>(row)].record, column)));
        }

        // A device selected again shows its own log.
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(!List()->ShowsArchive());
        tree->setCurrentItem(frame->LogPane()->ArchiveItem());
        QVERIFY(List()->ShowsArchive());
    }

    void deviceAndUserBoxesFilterTheArchive() {
        frame->LogPane()->Tree()->setCurrentItem(frame->LogPane()->ArchiveItem());
        const QAbstractItemModel* model = List()->model();
        struct Case {
            QString device;
            QString user;
            int rows;
        };
        for (const Case& c :
             {Case{"712", "", 5}, Case{"0x2c8", "", 5}, Case{"712", "9", 3}, Case{"712", "0xa", 2},
              Case{"711", "", 600}, Case{"713", "", 0}, Case{"", "", 605}}) {
            ApplyBoxes(c.device, c.user);
            QCOMPARE(model->rowCount(), c.rows);
        }
        ApplyBoxes(QStringLiteral("712"), QStringLiteral("9"));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(model->index(row, 4).data().toString(), QStringLiteral("9"));
        }
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("2024-03-10 00:01:00"));

        // A box without a number shows nothing and says why.
        QString message;
        test::ModalDriver driver(
            [&](QWidget* modal) { return test::AnswerMessageBox(modal, &message); });
        ApplyBoxes(QStringLiteral("seven"), QString());
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(message.startsWith(QStringLiteral("Device needs a number")));

        QTest::mouseClick(Filter()->ResetButton(), Qt::LeftButton);
        QCOMPARE(Filter()->DeviceBox()->text(), QString());
        QCOMPARE(model->rowCount(), 605);
    }

    void exportCsvEqualsTheCommandLineQuery() {
        frame->LogPane()->Tree()->setCurrentItem(frame->LogPane()->ArchiveItem());
        struct Case {
            QString device;
            QString user;
            QStringList args;
        };
        for (const Case& c : {Case{"712", "9", {"--device", "712", "--user", "9"}},
                              Case{"711", "", {"--device", "711"}}, Case{"", "", {}}}) {
            ApplyBoxes(c.device, c.user);
            const QString path = folder.filePath(QStringLiteral("shown.csv"));
            QVERIFY(frame->ExportArchiveCsv(path).Ok());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray window = file.readAll();
            QVERIFY(window.count("\r\n") > 1);
            QCOMPARE(window, CliCsv(c.args));
        }
    }
};

ORVANE_GUI_TEST_MAIN(ArchiveBedGuiTest)
#include "archive_bed_gui_test.moc"

// The Event Log page against simulated terminals in the test bed (root): Read from the toolbar
// and the caption and rows it gives, a category chosen without Apply that a Read leaves
// unused, and a terminal that takes no connection. The test's thread is in the bed's PC
// namespace, so the window and its workers' threads talk only inside the bed.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"
#include "support/event_records.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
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
#include "eventlog/views/log_list_view.h"
#include "eventlog/views/log_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "link/frame/link_settings.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// 2024-03-10 00:00:00 UTC is 1710028800. Terminal 701 sends its five records in batches of
// two; nothing listens on the command port of terminal 705.
const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": 701, "deviceType": 1, "ip": "198.18.7.1", "mask": "255.255.0.0",
     "batchSize": 2,
     "events": [
       {"code": 130, "attendance": 65535, "time": 1710028860, "user": 4660, "device": 701},
       {"code": 23, "attendance": 2, "time": 1710028920, "user": 0, "device": 0},
       {"code": 210, "attendance": 65535, "time": 1710288000, "user": 9, "device": 1},
       {"code": 39, "attendance": 65535, "time": 1710288001, "user": 10, "device": 701},
       {"code": 249, "attendance": 65535, "time": 1710288002, "user": 11, "device": 701}
     ]},
    {"deviceId": 705, "deviceType": 1, "ip": "198.18.7.5", "mask": "255.255.0.0",
     "tcpFaults": {"refuse": true}}
  ]
})";

QStringList RowTexts(const QAbstractItemModel* model, int row) {
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->index(row, column).data().toString();
    return texts;
}

} // namespace

class LogBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    test::ZoneGuard utc{"UTC0"};

    const QAbstractItemModel* Model() const { return frame->EventLogList()->model(); }
    views::CLogOptionView* Filter() const { return frame->EventLogFilter(); }

    void Select(std::uint32_t id) {
        QTreeWidget* tree = frame->LogPane()->Tree();
        tree->clearSelection();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (ItemDeviceId(*it) == id) {
                (*it)->setSelected(true);
                return;
            }
        }
        QFAIL("no such terminal in the tree");
    }

    // Presses Read; returns the message shown, if any. The progress dialog's caption goes to
    // `caption`.
    QString Read(QString* caption = nullptr) {
        QString message;
        test::ModalDriver driver([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<CProgressDialog*>(modal)) {
                if (caption != nullptr && !dialog->windowTitle().isEmpty())
                    *caption = dialog->windowTitle();
                return false;
            }
            return test::AnswerMessageBox(modal, &message);
        });
        QTest::mouseClick(test::BarButton(frame->LogBar(), frame->Action(ID_LOG_READ)),
                          Qt::LeftButton);
        test::RunAskedCommands();
        return message;
    }

private slots:
    void initTestCase() {
        // The two terminals as a search would have listed them.
        OpenWindow(kSite, [](CDeviceList& terminals) {
            test::Fill(terminals, {{701}, {705}});
            for (const auto& [id, ip] :
                 {std::pair{701u, "198.18.7.1"}, std::pair{705u, "198.18.7.5"}}) {
                DeviceInfo& device = *terminals.FindDevice(id);
                device.ipAddress = inet_addr(ip);
                device.subnetMask = inet_addr("255.255.0.0");
                device.port = 1470;
            }
        });
        if (!WindowOpen())
            return;
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
        frame->DevicePane()->RebuildDeviceTree();
        frame->PageButton(CMainFrame::PageLog)->click();
    }

    void cleanupTestCase() { CloseWindow(); }

    void readFromTheToolbarShowsTheLog() {
        Select(701);
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device: 701(Not Read)"));
        QString caption;
        QCOMPARE(Read(&caption), QString());
        QCOMPARE(caption, QStringLiteral("Read Event Log"));
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device 701(5 records)"));
        QCOMPARE(Model()->rowCount(), 5);
        QCOMPARE(RowTexts(Model(), 0),
                 (QStringList{"2024-03-10 00:01:00", "2bd", "Door Opened", "", "1234"}));
        QCOMPARE(RowTexts(Model(), 4),
                 (QStringList{"2024-03-13 00:00:02", "2bd", "Enter Admin Menu", "", "b"}));
        test::Screenshot(frame.get(), QStringLiteral("window-eventlog-read"));
    }

    void readKeepsTheCategoryOfTheLastApply() {
        Select(701);
        Filter()->CategoryBox()->setCurrentIndex(1); // Network Events
        QTest::mouseClick(Filter()->ApplyButton(), Qt::LeftButton);
        QCOMPARE(Model()->rowCount(), 1);
        // Enroll/Delete Events chosen, not applied: the Read shows the network events still.
        Filter()->CategoryBox()->setCurrentIndex(4);
        QCOMPARE(Read(), QString());
        QCOMPARE(Model()->rowCount(), 1);
        QCOMPARE(RowTexts(Model(), 0)[2], QStringLiteral("Time Change"));
        QTest::mouseClick(Filter()->ApplyButton(), Qt::LeftButton);
        QCOMPARE(Model()->rowCount(), 1);
        QCOMPARE(RowTexts(Model(), 0)[2], QStringLiteral("Enroll Success"));
        QTest::mouseClick(Filter()->ResetButton(), Qt::LeftButton);
        QCOMPARE(Model()->rowCount(), 5);
    }

    void aTerminalWithoutConnectionIsReported() {
        Select(705);
        QCOMPARE(Read(), QStringLiteral("Cannot connect to the device!"));
        QVERIFY(list->FindDevice(705)->status & DEVICE_CANNOT_CONNECT);
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device: 705(Not Read)"));
        QCOMPARE(Model()->rowCount(), 0);
    }
};

ORVANE_GUI_TEST_MAIN(LogBedGuiTest)
#include "log_bed_gui_test.moc"

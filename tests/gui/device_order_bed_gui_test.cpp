// The window's device order against a simulated site in the test bed (root): after a search
// whose replies arrive 9, 536936963, 10, the Troubleshooting tree lists 10, 536936963, 9 (the
// order `orvane ping` and `orvane test` walk, device_order_net_test) and Ping walks it so.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <unistd.h>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "bed_core.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "troubleshoot/views/ping_option.h"
#include "troubleshoot/views/troubleshooting_option.h"
#include "troubleshoot/views/troubleshooting_view.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// 9 answers at once, 536936963 later and 10 last, so a search lists them in that order.
const char* const kSite = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 9, "deviceType": 5, "ip": "198.18.9.9", "mask": "255.255.0.0",
   "slaves": [{"deviceId": 11, "deviceType": 1}]},
  {"deviceId": 536936963, "deviceType": 5, "ip": "198.18.9.3", "mask": "255.255.0.0",
   "faults": {"delayMs": 400}},
  {"deviceId": 10, "deviceType": 1, "ip": "198.18.9.10", "mask": "255.255.0.0",
   "faults": {"delayMs": 800}}
]})";

// A root's terminals as "text >slave" lines.
QStringList Lines(const QTreeWidgetItem* root) {
    QStringList lines;
    for (int i = 0; i < root->childCount(); ++i) {
        QString line = root->child(i)->text(0);
        for (int j = 0; j < root->child(i)->childCount(); ++j)
            line += QStringLiteral(" >") + root->child(i)->child(j)->text(0);
        lines << line;
    }
    return lines;
}

} // namespace

class DeviceOrderBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
    }

    void cleanupTestCase() { CloseWindow(); }

    void theTroubleshootingTreeAndPingFollowTheTextOrder() {
        QString message; // a message box would end up here instead of blocking the test
        test::ModalDriver driver([&](QWidget* modal) {
            (void)test::AnswerMessageBox(modal, &message);
            return false;
        });
        test::ClickBarButton(frame->NetworkBar(), frame->Action(ID_NETWORK_SEARCH));
        QCOMPARE(message, QString());
        QCOMPARE(QString::fromStdString(test::Layout(*list)),
                 QStringLiteral("0:9 1:536936963 2:10"));
        // The slave, as a device file from an earlier visit gives it (a search finds none).
        DeviceSlot& nine = list->Slots()[0];
        nine.slaveCount = 1;
        nine.slaves[0] = test::Device(11, 1);
        nine.slaves[0].parentId = 9;

        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QTreeWidget* tree = frame->TroubleshootPane()->Tree();
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Connectable(3)"));
        QCOMPARE(Lines(tree->topLevelItem(0)), (QStringList{QStringLiteral("10(198.18.9.10)"),
                                                            QStringLiteral("536936963(198.18.9.3)"),
                                                            QStringLiteral("9(198.18.9.9) >11")}));
        QCOMPARE(tree->topLevelItem(1)->childCount(), 0);

        // Checking "Connectable" checks its terminals; Ping walks them in the tree's order.
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(frame->TroubleshootPane()->CountCheckedDevices(), 3);
        views::CPingOption* page = frame->TroubleshootingOptionView()->PingOption();
        page->TimesEdit()->setText(QStringLiteral("1"));
        page->IntervalEdit()->setText(QStringLiteral("100"));
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_PING));
        QCOMPARE(message, QString());
        QStringList pinged;
        for (const QString& line : frame->TroubleshootingView()->Lines()) {
            if (line.startsWith(QStringLiteral("Pinging ")))
                pinged << line;
        }
        QCOMPARE(pinged,
                 (QStringList{QStringLiteral("Pinging 198.18.9.10 with 32 bytes of data:"),
                              QStringLiteral("Pinging 198.18.9.3 with 32 bytes of data:"),
                              QStringLiteral("Pinging 198.18.9.9 with 32 bytes of data:")}));
    }
};

ORVANE_GUI_TEST_MAIN(DeviceOrderBedGuiTest)
#include "device_order_bed_gui_test.moc"

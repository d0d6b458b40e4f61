// Search driven through the accessibility interface alone, against a simulated site in the
// test bed (root): the Search button's default action returns before the run begins, the
// progress dialog that follows reads its status lines out, and the pane's caption carries the
// count found. The test's thread is in the bed's PC namespace, so the window's traffic stays
// inside the bed.

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "discovery/views/main_list_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": 5101, "deviceType": 1, "ip": "198.18.1.10", "mask": "255.255.0.0"},
    {"deviceId": 5102, "deviceType": 2, "ip": "198.18.1.11", "mask": "255.255.0.0"}
  ]
})";

} // namespace

class AccessibilityBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private slots:
    void initTestCase() { OpenWindow(kSite); }

    void cleanupTestCase() { CloseWindow(); }

    void searchByItsDefaultActionShowsTheRunAndItsResult() {
        if (!WindowOpen())
            return;
        QAccessibleInterface* search = QAccessible::queryAccessibleInterface(
            test::BarButton(frame->NetworkBar(), frame->Action(ID_NETWORK_SEARCH)));
        QVERIFY(search != nullptr && search->actionInterface() != nullptr);
        const QSignalSpy asked(frame->Action(ID_NETWORK_SEARCH), &QAction::triggered);
        search->actionInterface()->doAction(search->actionInterface()->actionNames().front());
        // The call is back before the run began.
        QCOMPARE(asked.count(), 1);
        QVERIFY(frame->ActiveDialog() == nullptr);
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // The run's dialog, read as a screen reader would while it is open.
        QString caption;
        QString line1;
        const test::ModalDriver reader([&](QWidget* modal) {
            auto* dialog = qobject_cast<CProgressDialog*>(modal);
            if (dialog == nullptr)
                return false;
            caption = QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name);
            // Once the worker has written its first line.
            line1 = QAccessible::queryAccessibleInterface(dialog->StatusLabel(1))
                        ->text(QAccessible::Description);
            return !line1.isEmpty();
        });
        test::RunAskedCommands(); // the search, until its dialog has closed
        QVERIFY(reader.Done());
        QCOMPARE(caption, QStringLiteral("Search"));
        QCOMPARE(line1, QStringLiteral("Searching devices in a subnet."));

        QCOMPARE(frame->ListView()->RowsAsShown().size(), std::size_t(2));
        QAccessibleInterface* count = QAccessible::queryAccessibleInterface(
            frame->DevicePane()->findChild<QLabel*>(QStringLiteral("paneCaption")));
        QCOMPARE(count->text(QAccessible::Description), QStringLiteral("Found Devices: 2"));
    }
};

ORVANE_GUI_TEST_MAIN(AccessibilityBedGuiTest)
#include "accessibility_bed_gui_test.moc"

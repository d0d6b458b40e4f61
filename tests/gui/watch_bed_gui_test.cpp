// Auto Refresh in the window, against a simulated site in the test bed (root): the toggle's key
// starts the watch, the terminals appear with their Last Seen, a terminal whose link the bed
// takes down is greyed "Offline since ..." and un-greyed once its link is back, and the row
// and form of a terminal the user is editing are left alone until another row is selected.
// The watch runs every 5 seconds and counts a terminal offline after one missed search (the
// profile's settings); the test waits on the window's events, never for a fixed time.

#include <QAccessible>
#include <QColor>
#include <QLineEdit>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>
#include <string>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "bed_core.h"
#include "discovery/views/device_list_model.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": 5001, "deviceType": 1, "ip": "198.18.2.10", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "model": "FP Reader 300", "firmware": "3.2.1"},
    {"deviceId": 5002, "deviceType": 2, "ip": "198.18.2.11", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "model": "Card Reader 120", "firmware": "2.0.4"}
  ]
})";

// A limit only a broken program reaches: a few watch cycles of 5 seconds.
constexpr int kCycles = 60000;

} // namespace

class WatchBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private:
    // Takes the link of the terminal host that carries `address` down or brings it up, as a
    // pulled and a plugged cable.
    bool SetLink(const std::string& address, bool up) {
        for (int host = 0; host < 2; ++host) {
            const std::string ns = bed->Namespace("h" + std::to_string(host));
            std::string addresses;
            if (test::RunCommand("ip -n " + test::ShellQuote(ns) + " -4 -o addr show dev eth0",
                                 &addresses) != 0 ||
                addresses.find(" inet " + address + "/") == std::string::npos)
                continue;
            const std::string link = "ip -n " + test::ShellQuote(ns) + " link set eth0 ";
            if (!up)
                return test::RunCommand(link + "down") == 0;
            // Taking the link down dropped the route that lets the terminal answer any subnet.
            return test::RunCommand(link + "up") == 0 &&
                   test::RunCommand("ip -n " + test::ShellQuote(ns) +
                                    " route replace default dev eth0") == 0;
        }
        return false;
    }

    // The row that shows `deviceId`, in display order; -1 when none does.
    int RowOf(std::uint32_t deviceId) const {
        const QAbstractItemModel* model = frame->ListView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(views::DeviceListModel::kDeviceIdRole).toUInt() ==
                deviceId)
                return row;
        }
        return -1;
    }

    // The text of the row that shows `deviceId` in the column with this caption.
    QString Cell(std::uint32_t deviceId, const QString& caption) const {
        const QAbstractItemModel* model = frame->ListView()->model();
        const int row = RowOf(deviceId);
        for (int column = 0; row >= 0 && column < model->columnCount(); ++column) {
            if (model->headerData(column, Qt::Horizontal).toString() == caption)
                return model->index(row, column).data().toString();
        }
        return {};
    }

    QString Status(std::uint32_t deviceId) const {
        return Cell(deviceId, QStringLiteral("Status"));
    }
    QString LastSeen(std::uint32_t deviceId) const {
        return Cell(deviceId, QStringLiteral("Last Seen"));
    }

    // Clicks the row that shows `deviceId`, as the user selects it.
    void ClickRow(std::uint32_t deviceId) {
        views::CMainListView* view = frame->ListView();
        const int row = RowOf(deviceId);
        QVERIFY(row >= 0);
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // The row is greyed: every column's text.
    bool Greyed(std::uint32_t deviceId) const {
        const int row = RowOf(deviceId);
        if (row < 0)
            return false;
        const QAbstractItemModel* model = frame->ListView()->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->index(row, column).data(Qt::ForegroundRole).value<QColor>() !=
                QColor(128, 128, 128))
                return false;
        }
        return true;
    }

    // How many of the recent events contain `text`.
    int Events(const QString& text) const {
        int count = 0;
        for (const QString& event : frame->WatchEvents())
            count += event.contains(text) ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase() {
        QSettings profile;
        profile.setValue(QStringLiteral("Network/autoRefreshInterval"), 5);
        profile.setValue(QStringLiteral("Network/autoRefreshOfflineAfter"), 1);
        OpenWindow(kSite);
        if (!WindowOpen())
            return;
        QAction* toggle = frame->Action(ID_NETWORK_AUTOREFRESH);
        QVERIFY(toggle != nullptr);
        QVERIFY(toggle->isCheckable());
        QVERIFY(!toggle->isChecked());
        QVERIFY(frame->ListView()->isColumnHidden(views::DeviceListModel::kLastSeenColumn));
    }

    void cleanupTestCase() { CloseWindow(); }

    void keyStartsTheWatchAndTheTerminalsAppear() {
        QTest::keyClick(frame.get(), Qt::Key_F5, Qt::ShiftModifier);
        QVERIFY(frame->Action(ID_NETWORK_AUTOREFRESH)->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(frame->ListView()->model()->rowCount(), 2, kCycles);
        QVERIFY(!frame->ListView()->isColumnHidden(views::DeviceListModel::kLastSeenColumn));
        for (const std::uint32_t id : {5001u, 5002u}) {
            QVERIFY(!LastSeen(id).isEmpty());
            QVERIFY(!Greyed(id));
            QCOMPARE(Cell(id, QStringLiteral("DHCP")), QStringLiteral("X")); // settings read
        }
        QTRY_VERIFY_WITH_TIMEOUT(frame->SiteNotice()->isVisible(), kCycles);
        QCOMPARE(Events(QStringLiteral("appeared at")), 2);
        // Both terminals are in the Network tree too.
        QCOMPARE(list->DeviceCount(), 2);
    }

    void unpluggedTerminalIsGreyedAndComesBack() {
        QVERIFY(SetLink("198.18.2.11", false));
        QTRY_VERIFY_WITH_TIMEOUT(Greyed(5002), kCycles);
        QVERIFY2(Status(5002).startsWith(QStringLiteral("Offline since ")),
                 qPrintable(Status(5002)));
        QVERIFY(!Greyed(5001));
        QVERIFY(Status(5001).isEmpty());
        QCOMPARE(Events(QStringLiteral("Device 5002 at 198.18.2.11 is offline since")), 1);
        QVERIFY2(frame->SiteNotice()->text().contains(QStringLiteral("Device 5002")),
                 qPrintable(frame->SiteNotice()->text()));
        test::Screenshot(frame.get(), QStringLiteral("window-auto-refresh"));

        QVERIFY(SetLink("198.18.2.11", true));
        QTRY_VERIFY_WITH_TIMEOUT(!Greyed(5002), kCycles);
        QVERIFY(Status(5002).isEmpty());
        QCOMPARE(Events(QStringLiteral("Device 5002 is back at 198.18.2.11.")), 1);
    }

    void rowBeingEditedIsLeftAlone() {
        // The user edits terminal 5001's port in the form.
        ClickRow(5001);
        views::CNetworkOptionView* form = frame->OptionView();
        QCOMPARE(form->ShownId(), 5001u);
        form->PortEdit()->setFocus();
        form->PortEdit()->selectAll();
        QTest::keyClicks(form->PortEdit(), QStringLiteral("4321"));
        QVERIFY(form->Edited());
        const QString lastSeen = LastSeen(5001);

        // Its cable is pulled: the watch sees it, the row under the user's edit stays.
        QVERIFY(SetLink("198.18.2.10", false));
        QTRY_COMPARE_WITH_TIMEOUT(Events(QStringLiteral("Device 5001 at 198.18.2.10 is offline")),
                                  1, kCycles);
        QVERIFY(!Greyed(5001));
        QVERIFY(Status(5001).isEmpty());
        QCOMPARE(LastSeen(5001), lastSeen);
        // The other rows go on.
        QVERIFY(!Greyed(5002));

        // It comes back, its settings are read again: the form keeps what the user typed.
        QVERIFY(SetLink("198.18.2.10", true));
        QTRY_COMPARE_WITH_TIMEOUT(Events(QStringLiteral("Device 5001 is back")), 1, kCycles);
        QCOMPARE(form->PortEdit()->text(), QStringLiteral("4321"));
        QVERIFY(form->Edited());

        // Pulled again while still edited; once the user selects another row, the row shows
        // what the watch knows.
        QVERIFY(SetLink("198.18.2.10", false));
        QTRY_COMPARE_WITH_TIMEOUT(Events(QStringLiteral("Device 5001 at 198.18.2.10 is offline")),
                                  2, kCycles);
        QVERIFY(!Greyed(5001));
        ClickRow(5002);
        QCOMPARE(form->ShownId(), 5002u);
        QVERIFY(!form->Edited());
        QVERIFY(Greyed(5001));
        QVERIFY2(Status(5001).startsWith(QStringLiteral("Offline since ")),
                 qPrintable(Status(5001)));

        QVERIFY(SetLink("198.18.2.10", true));
        QTRY_VERIFY_WITH_TIMEOUT(!Greyed(5001), kCycles);
    }

    void searchPausesTheWatch() {
        // A manual search runs between cycles and finds both terminals; the watch goes on.
        test::ClickBarButton(frame->NetworkBar(), frame->Action(ID_NETWORK_SEARCH));
        QCOMPARE(frame->ListView()->model()->rowCount(), 2);
        const int appeared = Events(QStringLiteral("appeared"));
        QVERIFY(SetLink("198.18.2.11", false));
        QTRY_COMPARE_WITH_TIMEOUT(Events(QStringLiteral("Device 5002 at 198.18.2.11 is offline")),
                                  2, kCycles);
        QVERIFY(SetLink("198.18.2.11", true));
        QTRY_COMPARE_WITH_TIMEOUT(Events(QStringLiteral("Device 5002 is back")), 2, kCycles);
        QCOMPARE(Events(QStringLiteral("appeared")), appeared);
    }

    void toggleReadsAndTogglesThroughAccessibility() {
        QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(
            test::BarButton(frame->NetworkBar(), frame->Action(ID_NETWORK_AUTOREFRESH)));
        QVERIFY(toggle != nullptr && toggle->actionInterface() != nullptr);
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Auto Refresh"));
        QVERIFY(toggle->state().checkable);
        QVERIFY(toggle->state().checked);
        QVERIFY(toggle->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!frame->Action(ID_NETWORK_AUTOREFRESH)->isChecked());
        QVERIFY(!toggle->state().checked);
    }
};

ORVANE_GUI_TEST_MAIN(WatchBedGuiTest)
#include "watch_bed_gui_test.moc"

// The main window without a network: its bars, pages, trees, list, form, progress dialog,
// the file and print commands. The Interface box is given its entries, so nothing here lists
// the machine's adapters or changes its routes.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <thread>

#include "app/about_dialog.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "core/version.h"
#include "discovery/views/ipv4_edit.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// The result is in network byte order, which is how the tests store and compare ipAddress,
// subnetMask and serverIp. Text that is no IPv4 address would give INADDR_NONE, so the literals
// must be well formed.
std::uint32_t Addr(const char* text) {
    return inet_addr(text);
}

// topLevelItem returns null past the last root, so i must name a root that exists.
QString RootText(QTreeWidget* tree, int i) {
    return tree->topLevelItem(i)->text(0);
}

// Takes the direct children only, in the order shown; the slaves of a terminal need a call on the
// terminal's own item.
QStringList ChildTexts(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

} // namespace

// Each test, and each data row of a test, gets a new device list and window from init. A test that
// needs devices calls FillSite itself. Where a modal window will appear, the test sets up its
// ModalDriver first, because the call that opens the window may not return until the window is
// closed.
class WindowGuiTest : public QObject {
    Q_OBJECT

private:
    // Declared before the frame, which works on this list, so that the frame is destroyed first
    // when the members go.
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<CMainFrame> frame;

    // Terminal 10 with slaves 20 (type 3) and 5 (type 8), terminal 9, terminal 100 that could
    // not be read with slave 30 (type 3); all read but 100.
    void FillSite() {
        // Slave 5 is of a type left out of the counts and the list, and slave 30 hangs under a
        // terminal that cannot be read. The expected numbers in the tests below rest on these two
        // cases.
        test::Fill(*list, {{10, {{20, 3}, {5, 8}}}, {9}, {100, {{30, 3}}}});
        const char* addresses[] = {"198.18.1.10", "198.18.1.9", "198.18.1.100"};
        int i = 0;
        // Used slots take the addresses in order: 10, then 9, then 100. A further terminal in the
        // Fill call needs a further address, or i runs past the end of the array.
        for (auto& slot : list->Slots()) {
            if (!slot.inUse)
                continue;
            DeviceInfo& d = slot.mainInfo;
            d.ipAddress = Addr(addresses[i++]);
            d.subnetMask = Addr("255.255.0.0");
            d.port = 1470;
            // Only terminal 10 uses a server, while all three have a server address. The form test
            // relies on this to tell a hidden address from one that was never set.
            d.serverMode = d.deviceId == 10 ? 1 : 0;
            d.serverIp = Addr("198.18.0.1");
            d.serverPort = 7005;
            // Mode 4 enables the form's RS485 box for terminal 9; -1 leaves it disabled for the
            // others.
            d.rs485Mode = d.deviceId == 9 ? 4 : -1;
            d.dhcp = 0;
            slot.configPending = 0;
        }
        // Set before the rebuilds below, which read it: it puts terminal 100 under the
        // Unconnectable root and the red text in its row.
        list->FindDevice(100)->status = DEVICE_CANNOT_READ_CONFIG;
        frame->ListView()->RebuildList(*list);
        // Only the Network page is rebuilt here. Tests of the other two trees open their pages
        // before reading them.
        frame->DevicePane()->RebuildDeviceTree();
    }

private slots:
    // Qt Test runs this before every test function and data row, and skips the test itself if the
    // check at the end fails.
    void init() {
        list = std::make_unique<CDeviceList>();
        FrameOptions options;
        // One address for each case: loopback, link-local and ordinary.
        options.interfaces = [] {
            return std::vector<std::string>{"127.0.0.1", "169.254.3.4", "198.18.0.1"};
        };
        frame = std::make_unique<CMainFrame>(*list, options);
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
    }

    // Also runs after a failed test. The window must go before the next init replaces the list it
    // works on.
    void cleanup() { frame.reset(); }

    void barsHoldEveryCommandEnabled() {
        QCOMPARE(frame->windowTitle(), QStringLiteral("OrvaneConfig"));
        QCOMPARE(frame->statusBar()->currentMessage(), QStringLiteral("Ready"));
        // The loopback address is not offered; the first address that is not link-local is
        // chosen. With two addresses every adapter can be searched at once.
        QCOMPARE(frame->InterfaceBox()->count(), 3);
        // The two addresses kept from the three, plus this entry, make the count of 3.
        QCOMPARE(frame->InterfaceBox()->itemText(2), QStringLiteral("All adapters"));
        QCOMPARE(frame->LocalAddress(), std::string("198.18.0.1"));
        QVERIFY(!frame->AllAdaptersChosen());
        // Walks the command table itself, so a command added there is checked without a change
        // here.
        for (const CommandInfo& command : kCommands) {
            QAction* action = frame->Action(command.id);
            QVERIFY2(action, command.name);
            QCOMPARE(action->statusTip(), QString::fromLatin1(command.description));
            // The tooltip names the command's shortcut, if it has one.
            const QString tip = QString::fromLatin1(command.description);
            QCOMPARE(action->toolTip(),
                     action->shortcut().isEmpty()
                         ? tip
                         : QStringLiteral("%1 (%2)").arg(
                               tip, action->shortcut().toString(QKeySequence::NativeText)));
            // A command with another bar value gets a null pointer and skips the button checks;
            // its action and tips have been checked by then.
            QToolBar* bar = command.bar == Bar::Network           ? frame->NetworkBar()
                            : command.bar == Bar::Troubleshooting ? frame->TroubleshootingBar()
                            : command.bar == Bar::Log             ? frame->LogBar()
                                                                  : nullptr;
            if (bar == nullptr)
                continue;
            QToolButton* button = test::BarButton(bar, action);
            QVERIFY2(button, command.name);
            QVERIFY2(!button->icon().isNull(), command.name);
            QVERIFY2(action->isEnabled(), command.name);
        }
        QVERIFY(frame->NetworkBar()->isVisible());
        QVERIFY(!frame->TroubleshootingBar()->isVisible());
        QVERIFY(!frame->LogBar()->isVisible());
        // Serial does nothing.
        FillSite();
        // Counted beforehand, so that the command is seen to add and remove no rows, and below to
        // open no dialog.
        const int rows = frame->ListView()->model()->rowCount();
        test::Trigger(frame->Action(ID_NETWORK_SEARCHSERIAL));
        QCOMPARE(frame->ListView()->model()->rowCount(), rows);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void everyInputHasAnAccessibleName() {
        FillSite();
        int inputs = 0;
        // findChildren goes through all depths and returns hidden widgets too, so inputs need not
        // be on screen to be checked.
        for (QWidget* widget : frame->findChildren<QWidget*>()) {
            // Headers are exposed as part of their table.
            const bool input =
                qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                (qobject_cast<QAbstractItemView*>(widget) && !qobject_cast<QHeaderView*>(widget));
            // A combo box's own popup is a window of its own, named through the combo box.
            if (!input || widget->window() != frame.get())
                continue;
            ++inputs;
            // The message gives class and object name, since the loop alone would not tell which
            // widget has no name.
            QVERIFY2(!widget->accessibleName().isEmpty(),
                     qPrintable(widget->metaObject()->className() + QStringLiteral(" ") +
                                widget->objectName()));
        }
        // A lower bound, so that the test cannot pass merely because the filter above matched
        // nothing.
        QVERIFY(inputs >= 12);
    }

    void pagesKeepTheirViews() {
        FillSite();
        QCOMPARE(frame->TopView(), static_cast<QWidget*>(frame->ListView()));
        frame->PageButton(CMainFrame::PageLog)->click();
        // These pointers are kept from the first visit and compared on the second, which shows
        // that a page brings back the same widgets instead of building new ones.
        QWidget* logList = frame->TopView();
        QWidget* logOptions = frame->BottomView();
        QCOMPARE(logList->objectName(), QStringLiteral("CLogListView"));
        QVERIFY(frame->LogBar()->isVisible());
        QVERIFY(!frame->NetworkBar()->isVisible());
        // Each page has its own split: 346 to 354 passes here, and 326 to 334 on the Network page
        // further down. The message adds the form's minimum size and the window's width to help
        // explain a miss.
        QVERIFY2(std::abs(frame->RowSplitter()->sizes().front() - 350) <= 4,
                 qPrintable(QStringLiteral("%1 form %2x%3 window %4")
                                .arg(frame->RowSplitter()->sizes().front())
                                .arg(frame->OptionView()->minimumSizeHint().width())
                                .arg(frame->OptionView()->minimumSizeHint().height())
                                .arg(frame->width())));
        test::Screenshot(frame.get(), QStringLiteral("window-eventlog-empty"));

        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QWidget* troubleList = frame->TopView();
        QCOMPARE(troubleList->objectName(), QStringLiteral("CTroubleshootingView"));
        QVERIFY(frame->TroubleshootingBar()->isVisible());

        frame->PageButton(CMainFrame::PageNetwork)->click();
        QCOMPARE(frame->TopView(), static_cast<QWidget*>(frame->ListView()));
        QCOMPARE(frame->ListView()->model()->rowCount(), 5);
        QVERIFY(std::abs(frame->RowSplitter()->sizes().front() - 330) <= 4);

        frame->PageButton(CMainFrame::PageLog)->click();
        QCOMPARE(frame->TopView(), logList);
        QCOMPARE(frame->BottomView(), logOptions);
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QCOMPARE(frame->TopView(), troubleList);
        // A caption with both words opens the Network page; every command stays enabled.
        frame->SwitchPage(QStringLiteral("Network Trouble"));
        QCOMPARE(frame->CurrentPage(), CMainFrame::PageNetwork);
        for (const CommandInfo& command : kCommands)
            QVERIFY(frame->Action(command.id)->isEnabled());
    }

    void treesCountSortAndCheck() {
        FillSite();
        QTreeWidget* tree = frame->DevicePane()->Tree();
        // Connectable: terminals 10 and 9, and the slaves not of types 8 and 9 (20, and 30 of
        // the unconnectable terminal 100).
        QCOMPARE(RootText(tree, 0), QStringLiteral("Connectable(4)"));
        // Terminal 100 alone; its slave 30 is counted under the other root.
        QCOMPARE(RootText(tree, 1), QStringLiteral("Unconnectable(1)"));
        // The two roots together, 4 and 1. Slave 5 is in neither count.
        QCOMPARE(frame->DevicePane()->Caption(), QStringLiteral("Found Devices: 5"));
        // Sorted as text: 10 before 9; slaves keep their order.
        QCOMPARE(ChildTexts(tree->topLevelItem(0)),
                 (QStringList{QStringLiteral("10(198.18.1.10)"), QStringLiteral("9(198.18.1.9)")}));
        // Slave 5 still has its item in the tree, although the count of 4 leaves it out.
        QCOMPARE(ChildTexts(tree->topLevelItem(0)->child(0)),
                 (QStringList{QStringLiteral("20"), QStringLiteral("5")}));

        // The Event Log tree: connectable terminals, slaves with IDs of 10 or more, then the
        // Archive root.
        frame->PageButton(CMainFrame::PageLog)->click();
        QTreeWidget* logTree = frame->LogPane()->Tree();
        // Terminals 10 and 9 and the Archive root. Terminal 100 is missing because it is not
        // connectable.
        QCOMPARE(logTree->topLevelItemCount(), 3);
        QCOMPARE(logTree->topLevelItem(2), frame->LogPane()->ArchiveItem());
        QCOMPARE(logTree->topLevelItem(2)->text(0), QStringLiteral("Archive"));
        // Slave 5 drops out here because of its ID, not its type.
        QCOMPARE(ChildTexts(logTree->topLevelItem(0)), QStringList{QStringLiteral("20")});
        logTree->setCurrentItem(logTree->topLevelItem(1));
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device: 9(Not Read)"));

        // The Troubleshooting tree: slaves count for no root; a root's box checks its
        // terminals but not their slaves.
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        auto* pane = frame->TroubleshootPane();
        QTreeWidget* testTree = pane->Tree();
        // Terminals 10 and 9 only, against 4 for the same root on the Network page.
        QCOMPARE(RootText(testTree, 0), QStringLiteral("Connectable(2)"));
        QCOMPARE(pane->CountCheckedDevices(), 0);
        testTree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(pane->CountCheckedDevices(), 2);
        QCOMPARE(testTree->topLevelItem(0)->child(0)->child(0)->checkState(0), Qt::Unchecked);
        // Slave 20 raises the count from 2 to 3, and the second root adds terminal 100 to make 4.
        // Slave 30 under it stays unchecked.
        testTree->topLevelItem(0)->child(0)->child(0)->setCheckState(0, Qt::Checked);
        testTree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QCOMPARE(pane->CountCheckedDevices(), 4);
        // Takes away terminals 10 and 9 and does not reach slave 20, so 4 becomes 2.
        testTree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(pane->CountCheckedDevices(), 2); // the slave and terminal 100
        // Leaving the page and coming back clears every mark.
        frame->PageButton(CMainFrame::PageNetwork)->click();
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QCOMPARE(pane->CountCheckedDevices(), 0);
    }

    void treeSelectionShowsDevicesButNotSlavesOfTypes8And9() {
        FillSite();
        QTreeWidget* tree = frame->DevicePane()->Tree();
        // Child 1, because "10" sorts before "9" as text.
        QTreeWidgetItem* terminal9 = tree->topLevelItem(0)->child(1);
        tree->setCurrentItem(terminal9);
        QCOMPARE(frame->OptionView()->IdLabel()->text(), QStringLiteral("9"));
        // The list follows the tree: choosing the item selects exactly one row, whose first column
        // holds the ID.
        const auto selected = frame->ListView()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.front().data().toString(), QStringLiteral("9"));
        // Slave 5 is of type 8: nothing changes.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(1));
        QCOMPARE(frame->OptionView()->IdLabel()->text(), QStringLiteral("9"));
    }

    void listRowsSortAsTextWithRedStatus() {
        FillSite();
        auto* view = frame->ListView();
        auto rows = view->RowsAsShown();
        QCOMPARE(rows.size(), std::size_t(5)); // 10, 20 (slave 5 has no row), 9, 100, 30
        // Column 1 joins ipAddress and port, column 5 serverIp and serverPort. Column 4 shows "X"
        // for dhcp 0 and "O" for 1. Column 6 is the status, empty for a device that was read.
        QCOMPARE(rows[0], (std::vector<QString>{"10", "198.18.1.10(1470)", "Tarsel", "", "X",
                                                "198.18.0.1(7005)", ""}));
        QCOMPARE(rows[1][0], QStringLiteral("20"));
        QCOMPARE(rows[3][6], QStringLiteral("Cannot Read Config"));
        QCOMPARE(view->model()->index(3, 6).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(255, 0, 0));
        // As text, "10" comes before "100" because it is its beginning, and "9" comes last. Sorted
        // as numbers, 9 would be first.
        view->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        rows = view->RowsAsShown();
        QCOMPARE(rows[0][0], QStringLiteral("10"));
        QCOMPARE(rows[1][0], QStringLiteral("100"));
        QCOMPARE(rows[2][0], QStringLiteral("20"));
        QCOMPARE(rows[3][0], QStringLiteral("30"));
        QCOMPARE(rows[4][0], QStringLiteral("9"));
        // An updated row keeps its place and shows the new texts.
        DeviceInfo changed = list->FindDevice(9)->RowCopy();
        changed.dhcp = 1;
        view->UpdateDeviceRow(changed);
        QCOMPARE(view->RowsAsShown()[4][4], QStringLiteral("O"));
        // Two rows selected leave the form as it was.
        view->SelectDeviceRow(9);
        QCOMPARE(frame->OptionView()->IdLabel()->text(), QStringLiteral("9"));
        // Select without Clear adds row 0 and leaves the row of terminal 9 selected.
        view->selectionModel()->select(view->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(frame->OptionView()->IdLabel()->text(), QStringLiteral("9"));
    }

    // Qt Test pairs this with the function of the same name by its _data ending. Each row is a
    // full run with its own init and cleanup.
    void formEnablesWhatTheDeviceAllows_data() {
        QTest::addColumn<quint32>("id");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<bool>("addresses");
        QTest::addColumn<bool>("serverIp");
        QTest::addColumn<bool>("rs485");
        QTest::addColumn<QString>("serverText");
        QTest::newRow("server on, no RS485 mode")
            << 10u << true << true << true << false << QStringLiteral("198.18.0.1");
        // Terminal 9 has a server address too, so the empty text shows that the form leaves it out
        // while serverMode is 0.
        QTest::newRow("server off, RS485 Host") << 9u << true << true << false << true << QString();
        QTest::newRow("configuration not read")
            << 100u << false << false << false << false << QString();
    }

    void formEnablesWhatTheDeviceAllows() {
        // Names and types must match the columns added above, as QFETCH looks them up at run time.
        QFETCH(quint32, id);
        QFETCH(bool, apply);
        QFETCH(bool, addresses);
        QFETCH(bool, serverIp);
        QFETCH(bool, rs485);
        QFETCH(QString, serverText);
        FillSite();
        QVERIFY(frame->ListView()->SelectDeviceRow(id));
        auto* form = frame->OptionView();
        QCOMPARE(form->IdLabel()->text(), QString::number(id));
        QCOMPARE(form->ApplyButton()->isEnabled(), apply);
        QCOMPARE(form->DhcpBox()->isEnabled(), apply);
        QCOMPARE(form->IpEdit()->isEnabled(), addresses);
        QCOMPARE(form->ServerIpEdit()->isEnabled(), serverIp);
        QCOMPARE(form->ServerPortEdit()->isEnabled(), serverIp);
        QCOMPARE(form->Rs485Box()->isEnabled(), rs485);
        QCOMPARE(form->ServerIpEdit()->text(), serverText);
        // The same for all three rows: Refresh is enabled even for the terminal that could not be
        // read, and the next two controls stay disabled.
        QVERIFY(form->RefreshButton()->isEnabled());
        QVERIFY(!form->ApplyToOthersButton()->isEnabled());
        QVERIFY(!form->TimeSyncBox()->isEnabled());
        // The boxes clicked below are disabled for an unread device, and a click on a disabled
        // button does nothing.
        if (!apply)
            return;
        QCOMPARE(form->IpEdit()->Address(), list->FindDevice(id)->ipAddress);
        // DHCP on greys the addresses; Use Server follows its box.
        form->DhcpBox()->click();
        QVERIFY(!form->IpEdit()->isEnabled());
        QVERIFY(!form->GatewayEdit()->isEnabled());
        // The click reverses the state: terminal 10 goes from on to off and its server field
        // greys, while 9 goes from off to on and its field opens. Hence the negated value below.
        form->UseServerBox()->click();
        QCOMPARE(form->ServerIpEdit()->isEnabled(), !serverIp);
        QVERIFY(!form->TimeSyncBox()->isEnabled());
    }

    void applyRefusesAPortThatIsNotAnInteger() {
        FillSite();
        QVERIFY(frame->ListView()->SelectDeviceRow(10));
        auto* form = frame->OptionView();
        // Starts with digits on purpose: a parser that stops at the first bad character would
        // accept it as 14.
        form->PortEdit()->setText(QStringLiteral("14x0"));
        QString message;
        bool progressShown = false;
        test::ModalDriver driver([&](QWidget* modal) {
            // The |= keeps the result over several calls, since the driver may see more than one
            // modal window before the message is answered.
            progressShown |= qobject_cast<CProgressDialog*>(modal) != nullptr;
            return test::AnswerMessageBox(modal, &message);
        });
        QTest::mouseClick(form->ApplyButton(), Qt::LeftButton);
        // Keeps the event loop running while it waits, so the driver gets its turn if the box has
        // not been answered yet.
        QTRY_VERIFY(driver.Done());
        QCOMPARE(message, QStringLiteral("Please enter an integer."));
        // The port is refused before any worker starts, and the list keeps its old value.
        QVERIFY(!progressShown);
        QCOMPARE(list->FindDevice(10)->port, 1470);
    }

    void deleteSelectedAndDeleteAll() {
        FillSite();
        auto* view = frame->ListView();
        QVERIFY(view->SelectDeviceRow(9));
        // Row 0 is terminal 10, added to the selected row of 9, so that one command deletes both.
        view->selectionModel()->select(view->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        test::Trigger(frame->Action(ID_NETWORK_DELETE));
        // Terminal 10 (with its slaves) and 9 are gone; the slave row 20 stays until the
        // next rebuild.
        QCOMPARE(view->model()->rowCount(), 3);
        QVERIFY(list->FindDevice(10) == nullptr);
        QVERIFY(list->FindDevice(9) == nullptr);
        // With its device gone, the form must not go on showing an ID.
        QVERIFY(frame->OptionView()->IdLabel()->text().isEmpty());
        QCOMPARE(RootText(frame->DevicePane()->Tree(), 1), QStringLiteral("Unconnectable(1)"));
        // Also clears the row of slave 20 that the first command left behind.
        test::Trigger(frame->Action(ID_NETWORK_DELETEALL));
        QCOMPARE(view->model()->rowCount(), 0);
        QCOMPARE(list->DeviceCount(), 0);
        QCOMPARE(frame->DevicePane()->Caption(), QStringLiteral("Found Devices: 0"));
    }

    void saveThenOpenRestoresTheList() {
        FillSite();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("site.devinfo"));
        // Zero means success, for OpenDevices as well.
        QCOMPARE(frame->SaveDevices(path), 0);
        // Emptied first, so that the rows seen after opening can come only from the file.
        test::Trigger(frame->Action(ID_NETWORK_DELETEALL));
        QCOMPARE(frame->OpenDevices(path), 0);
        QCOMPARE(frame->ListView()->model()->rowCount(), 5);
        // Four needs more than the IDs to survive: with terminal 100 back as connectable it would
        // be 5, and likewise with slave 5 back as a counted type.
        QCOMPARE(RootText(frame->DevicePane()->Tree(), 0), QStringLiteral("Connectable(4)"));
        // A file that is not there leaves the list as it is.
        QVERIFY(frame->OpenDevices(folder.filePath(QStringLiteral("missing.devinfo"))) != 0);
        QCOMPARE(frame->ListView()->model()->rowCount(), 5);
    }

    void printWritesTheRowsToAPdf() {
        FillSite();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("list.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        // PDF output needs no printer on the machine. Format and file name are set before
        // PrintList starts to paint.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        frame->PrintList(printer);
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        // The signature and a least size show that a document with some content was written; the
        // text of the rows is not read back.
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.size() > 1000);
    }

    void progressDialogStopsOnlyThroughItsWorker() {
        // Atomic because the worker's thread writes it. The flags below are plain, as only the
        // driver's function on the GUI thread sets them.
        std::atomic<bool> workerSawStop{false};
        CProgressDialog* seen = nullptr;
        bool closeIgnored = false;
        bool enterIgnored = false;
        bool stopGreyed = false;
        QColor line2;
        test::ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CProgressDialog*>(modal);
            if (dialog == nullptr || dialog->StatusLabel(2)->text().isEmpty())
                return false;
            // Kept only for the null check at the end; the dialog is finished by then and the
            // pointer must not be followed.
            seen = dialog;
            line2 = dialog->StatusLabel(2)->palette().color(QPalette::WindowText);
            dialog->close(); // the close box and Alt+F4
            closeIgnored = dialog->isVisible();
            QTest::keyClick(dialog, Qt::Key_Return);
            enterIgnored = dialog->isVisible();
            // Must come last: once the stop is requested the worker may finish and the dialog
            // close, and the visibility checks above would mean nothing.
            QTest::keyClick(dialog, Qt::Key_Escape); // as Stop
            stopGreyed = !dialog->StopButton()->isEnabled();
            return true;
        });
        // Blocks until the dialog has closed, so the worker may use the test's locals by
        // reference.
        frame->RunWorker("Test", [&](WorkerHost& host) {
            host.SetCaption("Test");
            host.SetStatusLine1("Working.");
            host.SetStatusLine2("Something failed.", kColourRed);
            host.SetProgressRange(10);
            host.SetMarquee(false);
            // Has no time limit: only the stop request from the Escape key ends it and lets
            // RunWorker return.
            while (!host.StopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            workerSawStop = true;
            host.Finish();
        });
        QVERIFY(driver.Done());
        QVERIFY(seen != nullptr);
        QVERIFY(closeIgnored);
        QVERIFY(enterIgnored);
        QVERIFY(stopGreyed);
        QVERIFY(workerSawStop);
        QCOMPARE(line2, QColor(255, 0, 0));
        QVERIFY(frame->ActiveDialog() == nullptr);
    }

    void progressDialogShowsTheWorkersMessageThenCloses() {
        QString message;
        test::ModalDriver driver(
            [&](QWidget* modal) { return test::AnswerMessageBox(modal, &message); });
        // The worker asks for the box from its own thread, and the driver answers it on the GUI
        // thread. Finish comes after the message, so the dialog closes last.
        frame->RunWorker("Test", [](WorkerHost& host) {
            host.MessageBox("Cannot open a UDP socket!");
            host.Finish();
        });
        QVERIFY(driver.Done());
        QCOMPARE(message, QStringLiteral("Cannot open a UDP socket!"));
    }

    void closingWhileAWorkerRunsStopsItThenCloses() {
        // Chosen so that the page number checked in the profile at the end is the one this test
        // set.
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        bool stayedOpen = false;
        test::ModalDriver driver([&](QWidget* modal) {
            if (qobject_cast<CProgressDialog*>(modal) == nullptr)
                return false;
            // Tried from inside the driver, while the worker is still running. The window must
            // refuse for now, pass the stop on to the worker and remember that it was asked to
            // close.
            frame->close();
            stayedOpen = frame->isVisible();
            return true;
        });
        std::atomic<bool> stopped{false};
        frame->RunWorker("Test", [&](WorkerHost& host) {
            // Nothing here presses Stop, so the loop can end only through the refused close above.
            while (!host.StopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stopped = true;
            host.Finish();
        });
        QVERIFY(stayedOpen);
        QVERIFY(stopped);
        // The window closes by itself after the worker has ended, perhaps not until the event loop
        // runs again, hence the waiting form.
        QTRY_VERIFY(!frame->isVisible());
        // The profile holds the bars' state and the page shown.
        const QSettings profile;
        QVERIFY(profile.contains(QStringLiteral("CommandBars")));
        QCOMPARE(profile.value(QStringLiteral("ShortcutBar/page")).toInt(),
                 static_cast<int>(CMainFrame::PageTroubleshoot));
        // Removing a key removes the keys below it, so the saved page does not outlast this test.
        QSettings().remove(QStringLiteral("ShortcutBar"));
    }

    void aboutBox() {
        CAboutDialog about(frame.get());
        // Uses show rather than exec, so the test goes on while the box is open. The box is a
        // local and is gone before cleanup destroys its parent.
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), QStringLiteral("About OrvaneConfig"));
        bool found = false;
        for (const QLabel* label : about.findChildren<QLabel*>())
            found |=
                label->text() == QStringLiteral("OrvaneConfig Version ") + QLatin1String(kVersion);
        QVERIFY(found);
        test::Screenshot(&about, QStringLiteral("about"));
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
ORVANE_GUI_TEST_MAIN(WindowGuiTest)
#include "window_gui_test.moc"

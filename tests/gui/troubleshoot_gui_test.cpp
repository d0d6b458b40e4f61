// The Troubleshooting page without a network: the option pages with their defaults, "All"
// boxes, Default buttons and refusals; the output list with Clear, Save and Open; the
// commands' checks before a run. Nothing here sends a packet.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "gui_main.h"
#include "gui_support.h"
#include "troubleshoot/views/capture_option.h"
#include "troubleshoot/views/log_list_box.h"
#include "troubleshoot/views/ping_option.h"
#include "troubleshoot/views/test_option.h"
#include "troubleshoot/views/troubleshooting_option.h"
#include "troubleshoot/views/troubleshooting_view.h"

using namespace orvane;
using namespace orvane::app;

namespace {

// Opens without the text flag, so CR LF pairs come back as they are on disk. A file that cannot be
// opened and an empty file both give an empty array; a comparison with the expected bytes fails
// either way.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test slot, so a slot starts with an empty
// device list and a new window, with nothing left over from the slot before. Only the folder lasts
// for the whole run. The slots drive the window through its actions and child widgets, then read
// the result from the same widgets or from the option structs.
class TroubleshootGuiTest : public QObject {
    Q_OBJECT

private:
    // The window is built on a reference to this list, so the list must outlive it. Members are
    // destroyed in reverse order, which makes this declaration order matter: the window goes
    // first.
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<CMainFrame> frame;
    // Shared by all slots, so a file one slot writes is still there for the next. Names meant to
    // be missing must not be written anywhere in the class.
    QTemporaryDir folder;

    // Asked from the window at each use rather than kept in a member: init() builds a new window
    // per slot, and a kept pointer would dangle.
    views::CTroubleshootingView* View() const { return frame->TroubleshootingView(); }
    views::CTroubleshootingOption* Options() const { return frame->TroubleshootingOptionView(); }
    // Only builds the path; nothing is created on disk.
    QString File(const QString& name) const { return folder.filePath(name); }

    // Triggers a command and answers the message box it shows; the message's text.
    QString MessageOf(int id) {
        // Declared before the driver because the driver's function writes to it by reference, so
        // it has to live longer. It stays empty when no message box is answered, and the caller's
        // comparison then fails.
        QString message;
        test::ModalDriver driver(
            [&](QWidget* modal) { return test::AnswerMessageBox(modal, &message); });
        // The driver has to exist by now: the box is modal, and without something to answer it the
        // trigger would not come back.
        test::Trigger(frame->Action(id));
        return message;
    }

private slots:
    // A failed check here makes Qt Test skip the slot, so the slots can use View() and Options()
    // without testing them for null.
    void init() {
        list = std::make_unique<CDeviceList>();
        FrameOptions options;
        // One fixed address, so the window does not depend on the network interfaces of the
        // machine that runs the test.
        options.interfaces = [] { return std::vector<std::string>{"198.18.0.1"}; };
        frame = std::make_unique<CMainFrame>(*list, options);
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
        // Must come before the checks below, which expect this page's two views at the top and the
        // bottom of the window.
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QVERIFY(View() != nullptr && Options() != nullptr);
        QCOMPARE(frame->TopView(), static_cast<QWidget*>(View()));
        QCOMPARE(frame->BottomView(), static_cast<QWidget*>(Options()));
        // The pages fit beside the page selector at the window's first size.
        for (QWidget* page : {static_cast<QWidget*>(Options()->PingOption()),
                              static_cast<QWidget*>(Options()->CaptureOption()),
                              static_cast<QWidget*>(Options()->TestOption())})
            QVERIFY2(
                page->minimumSizeHint().width() <= 910 - 210 - 50,
                qPrintable(page->objectName() + QString::number(page->minimumSizeHint().width())));
    }

    // The window goes while the list it refers to is still alive; the next init() can then replace
    // the list with no window using it.
    void cleanup() { frame.reset(); }

    void optionPagesStartWithTheirDefaults() {
        QTabWidget* tabs = Options()->Tabs();
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Ping"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Packet Capture"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Network Test"));

        auto* ping = Options()->PingOption();
        QCOMPARE(ping->TimesEdit()->text(), QStringLiteral("4"));
        QCOMPARE(ping->DataSizeEdit()->text(), QStringLiteral("32"));
        QCOMPARE(ping->TimeoutEdit()->text(), QStringLiteral("2000"));
        QCOMPARE(ping->IntervalEdit()->text(), QStringLiteral("500"));

        auto* capture = Options()->CaptureOption();
        QVERIFY(capture->AllBox()->isChecked());
        // "All" is ticked at the start, which leaves the single protocols both unticked and
        // disabled.
        for (QCheckBox* box : {capture->TcpBox(), capture->UdpBox(), capture->ArpBox()}) {
            QVERIFY(!box->isChecked());
            QVERIFY(!box->isEnabled());
        }
        QCOMPARE(capture->DurationEdit()->text(), QStringLiteral("10"));
        QCOMPARE(capture->FileEdit()->text(), QString());
        QVERIFY(!capture->BackgroundBox()->isChecked());

        auto* test = Options()->TestOption();
        QVERIFY(test->AllBox()->isChecked());
        for (QCheckBox* box : {test->PingBox(), test->ConnectionBox(), test->DataBox()}) {
            QVERIFY(!box->isChecked());
            QVERIFY(!box->isEnabled());
        }
        QCOMPARE(test->LevelBox()->count(), 4);
        QCOMPARE(test->LevelBox()->currentText(), QStringLiteral("Normal"));
        QCOMPARE(test->LogFileEdit()->text(), QString());
        QVERIFY(!test->BackgroundBox()->isChecked());
        QVERIFY(!test->PacketCaptureBox()->isChecked());

        // The page has to be the current tab first: a scroll bar on a hidden page is never
        // visible, so the check would pass without proving anything.
        for (int i = 0; i < 3; ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents(); // the shown page's layout
            // Each page fits its row: no horizontal scrolling at the window's first size.
            auto* area = qobject_cast<QScrollArea*>(tabs->currentWidget());
            QVERIFY(area != nullptr);
            QVERIFY(!area->horizontalScrollBar()->isVisible());
            // The local variable "test" above does not get in the way: lookup of a name before
            // "::" ignores variables, so this is still the namespace.
            test::Screenshot(Options(), QStringLiteral("troubleshooting-options-%1").arg(i));
        }
    }

    void allBoxesGreyTheirItemsWhichKeepTheirTicks() {
        auto* capture = Options()->CaptureOption();
        auto* test = Options()->TestOption();
        struct Page {
            QCheckBox* all;
            std::array<QCheckBox*, 3> items;
        };
        // Starts at 1 because the Ping page, tab 0, has no "All" box; capture is tab 1 and the
        // network test tab 2.
        int tab = 1;
        for (const Page& page :
             {Page{capture->AllBox(), {capture->TcpBox(), capture->UdpBox(), capture->ArpBox()}},
              Page{test->AllBox(), {test->PingBox(), test->ConnectionBox(), test->DataBox()}}}) {
            // The clicks below are mouse events aimed at the middle of a box, so its page has to
            // be the one on show.
            Options()->Tabs()->setCurrentIndex(tab++);
            QTest::mouseClick(page.all, Qt::LeftButton);
            QVERIFY(!page.all->isChecked());
            for (QCheckBox* box : page.items)
                QVERIFY(box->isEnabled());
            // Only the middle item is ticked. Afterwards items[1] must be ticked and items[0] not,
            // which shows that the boxes keep their own state rather than being set as a group.
            QTest::mouseClick(page.items[1], Qt::LeftButton);
            QTest::mouseClick(page.all, Qt::LeftButton);
            QVERIFY(page.all->isChecked());
            for (QCheckBox* box : page.items)
                QVERIFY(!box->isEnabled());
            QVERIFY(page.items[1]->isChecked()); // greyed, still ticked
            QVERIFY(!page.items[0]->isChecked());
        }
    }

    void defaultButtonsRestoreTheirPage() {
        auto* ping = Options()->PingOption();
        // 77 is none of the four defaults (4, 32, 2000, 500), so a field the button missed would
        // show.
        for (QLineEdit* edit :
             {ping->TimesEdit(), ping->DataSizeEdit(), ping->TimeoutEdit(), ping->IntervalEdit()})
            edit->setText(QStringLiteral("77"));
        ping->DefaultButton()->click();
        QCOMPARE(ping->TimesEdit()->text(), QStringLiteral("4"));
        QCOMPARE(ping->DataSizeEdit()->text(), QStringLiteral("32"));
        QCOMPARE(ping->TimeoutEdit()->text(), QStringLiteral("2000"));
        QCOMPARE(ping->IntervalEdit()->text(), QStringLiteral("500"));

        // The other two pages go back to their defaults but keep the chosen file.
        auto* capture = Options()->CaptureOption();
        // "All" has to be cleared first: click() does nothing on a disabled box, so the UDP tick
        // would not take.
        capture->AllBox()->click();
        capture->UdpBox()->click();
        capture->DurationEdit()->setText(QStringLiteral("3"));
        capture->BackgroundBox()->click();
        capture->FileEdit()->setText(File("site.pcap"));
        capture->DefaultButton()->click();
        CaptureOptions read;
        // ReadValues() returns false after showing a message when a field is refused. With the
        // defaults back it must succeed, and the duration reads 10 again instead of the 3 typed
        // above.
        QVERIFY(capture->ReadValues(read));
        QVERIFY(read.allProtocols && !read.udp && !read.background);
        QCOMPARE(read.durationMinutes, 10u);
        QCOMPARE(QString::fromStdString(read.captureFile), File("site.pcap"));
        QVERIFY(!capture->UdpBox()->isEnabled());

        auto* test = Options()->TestOption();
        test->AllBox()->click();
        test->DataBox()->click();
        // Index 3 is the last of the four levels; after Default the level must read 1 again.
        test->LevelBox()->setCurrentIndex(3);
        test->PacketCaptureBox()->click();
        test->LogFileEdit()->setText(File("site.test"));
        test->DefaultButton()->click();
        const TestOptions values = test->ReadValues();
        QVERIFY(values.allItems && !values.data && !values.packetCapture && !values.background);
        QCOMPARE(values.testLevel, 1);
        QCOMPARE(QString::fromStdString(values.logFile), File("site.test"));
        QVERIFY(!test->DataBox()->isEnabled());
    }

    void refusedFieldsStopTheCommandWithTheirMessage() {
        // One terminal in the list gets the command past "There is no device!". It is not ticked,
        // yet the field's message is the one shown, so the ping fields are checked before the
        // selection.
        test::Fill(*list, {{10}});
        frame->TroubleshootPane()->RebuildTestTree();
        auto* ping = Options()->PingOption();
        struct Case {
            QLineEdit* field;
            const char* text;
            const char* message;
        };
        // 15 and 1025 lie just outside the accepted 16 to 1024. The other three cover text that is
        // no number, a negative number and an empty field.
        const Case cases[] = {
            {ping->DataSizeEdit(), "15", "Please enter an integer between 16 and 1024."},
            {ping->DataSizeEdit(), "1025", "Please enter an integer between 16 and 1024."},
            {ping->TimesEdit(), "x", "Please enter a positive integer."},
            {ping->TimeoutEdit(), "-1", "Please enter a positive integer."},
            {ping->IntervalEdit(), "", "Please enter a positive integer."},
        };
        for (const Case& c : cases) {
            // Clears the bad value of the case before. Otherwise the data size would still be 1025
            // when the count "x" is tried, and its message could come up instead.
            ping->DefaultButton()->click();
            c.field->setText(QString::fromLatin1(c.text));
            QCOMPARE(MessageOf(ID_TROUBLESHOOTING_PING), QString::fromLatin1(c.message));
            QVERIFY(frame->ActiveDialog() == nullptr);
        }
        auto* capture = Options()->CaptureOption();
        capture->DurationEdit()->setText(QStringLiteral("ten"));
        CaptureOptions options;
        QString message;
        // Here ReadValues() itself shows the box, so the driver is set up around a direct call
        // instead of through MessageOf().
        test::ModalDriver driver(
            [&](QWidget* modal) { return test::AnswerMessageBox(modal, &message); });
        QVERIFY(!capture->ReadValues(options));
        QCOMPARE(message, QStringLiteral("Please enter a positive integer."));
    }

    void commandsCheckTheListAndTheSelectionFirst() {
        // The list is still empty, as init() left it.
        QCOMPARE(MessageOf(ID_TROUBLESHOOTING_PING), QStringLiteral("There is no device!"));
        // Terminal 10 with slave 20, and terminal 9 without slaves; none of them is ticked after
        // the rebuild.
        test::Fill(*list, {{10, {{20, 3}}}, {9}});
        frame->TroubleshootPane()->RebuildTestTree();
        for (const int id :
             {ID_TROUBLESHOOTING_PING, ID_TROUBLESHOOTING_CAPTURE, ID_TROUBLESHOOTING_NETWORK})
            QCOMPARE(MessageOf(id), QStringLiteral("Please select the devices first!"));
        // The selection a run takes: tree order, check marks of terminals and slaves.
        QTreeWidgetItem* terminal10 = frame->TroubleshootPane()->Tree()->topLevelItem(0)->child(0);
        // Ticks the slave only, so the checks below can tell its mark from that of its terminal.
        terminal10->child(0)->setCheckState(0, Qt::Checked);
        // The selection holds both terminals, ticked or not, with the marks kept beside them. So
        // there are two entries, but CountChecked() gives 1, for the slave.
        const DeviceSelection selection = frame->TroubleshootPane()->Selection();
        QCOMPARE(selection.connectable.size(), std::size_t(2));
        QCOMPARE(selection.connectable[0].deviceId, 10u);
        QVERIFY(!selection.connectable[0].checked);
        QCOMPARE(selection.connectable[0].slaves.size(), std::size_t(1));
        QVERIFY(selection.connectable[0].slaves[0].checked);
        QCOMPARE(selection.CountChecked(), 1);
        // A filter is needed unless "All" is set (only when the capture library loads).
        auto* capture = Options()->CaptureOption();
        // Turns "All" off with no protocol ticked, which leaves no filter. The slave ticked above
        // is still needed, or the command would stop at the missing selection.
        capture->AllBox()->click();
        const QString message = MessageOf(ID_TROUBLESHOOTING_CAPTURE);
        QVERIFY2(message == QStringLiteral("Please select filters first!") ||
                     message == QStringLiteral("WinPCAP should be installed first!"),
                 qPrintable(message));
    }

    void appendedLinesAreSelectedAndClearEmptiesTheList() {
        views::CLogListBox* box = View()->List();
        // The empty string counts as a line of its own, so there are three rows and the last is
        // row 2.
        for (const char* line : {"Pinging 198.18.1.10 with 32 bytes of data:", "", "Reply"})
            View()->AppendOutputLine(QString::fromLatin1(line));
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentRow(), 2);
        QCOMPARE(box->LineAt(1), QString());
        for (int i = 0; i < 200; ++i)
            View()->AppendOutputLine(QStringLiteral("line %1").arg(i));
        // 3 + 200 lines make 203 rows, so the last one is row 202.
        QCOMPARE(box->currentRow(), 202);
        // Being selected is not enough: the row must also have been scrolled into the visible part
        // of the list.
        QVERIFY(box->visualItemRect(box->item(202)).intersects(box->viewport()->rect()));
        test::Trigger(frame->Action(ID_TROUBLESHOOTING_CLEAR));
        QCOMPARE(box->count(), 0);
    }

    void saveOfAnEmptyListSaysNothingToSave() {
        QCOMPARE(MessageOf(ID_TROUBLESHOOTING_SAVEAS), QStringLiteral("Nothing to save!"));
    }

    void saveAndOpenGiveBackTheSameLines() {
        // Holds what a careless round trip would lose: an empty line in the middle, leading blanks
        // and an empty last line.
        const QStringList lines = {QStringLiteral("Start networking test at 2026-01-02 03:04:05"),
                                   QString(), QStringLiteral("  two leading blanks"), QString()};
        for (const QString& line : lines)
            View()->AppendOutputLine(line);
        QVERIFY(View()->SaveTo(File("transcript.txt")));
        // Every line ends in CR LF, the last one too, so four lines give four line ends and the
        // empty last line survives.
        QCOMPARE(ReadAll(File("transcript.txt")),
                 QByteArray("Start networking test at 2026-01-02 03:04:05\r\n\r\n"
                            "  two leading blanks\r\n\r\n"));
        View()->Clear();
        // A line that must be gone after opening, which shows that Open replaces the list instead
        // of adding to it.
        View()->AppendOutputLine(QStringLiteral("replaced"));
        QVERIFY(View()->OpenFrom(File("transcript.txt")));
        QCOMPARE(View()->Lines(), lines);
        QCOMPARE(View()->List()->currentRow(), -1); // Open does not move the selection

        // A long line opens in pieces of 1023 bytes; a missing file keeps the list.
        QFile longFile(File("long.txt"));
        QVERIFY(longFile.open(QIODevice::WriteOnly));
        // 2500 bytes split into 1023 + 1023 + 454, so one line in the file becomes three rows.
        longFile.write(QByteArray(2500, 'a') + "\r\n");
        // Closing writes out what is still buffered, before OpenFrom() reads the file by its path.
        longFile.close();
        QVERIFY(View()->OpenFrom(File("long.txt")));
        QCOMPARE(View()->Lines(),
                 (QStringList{QString(1023, 'a'), QString(1023, 'a'), QString(454, 'a')}));
        QVERIFY(!View()->OpenFrom(File("missing.txt")));
        // Still the three pieces of the long line: the failed Open did not clear the list first.
        QCOMPARE(View()->List()->count(), 3);
        // Saving does not create a missing folder; it reports failure.
        QVERIFY(!View()->SaveTo(File("no-such-folder/x.txt")));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output has to be included
// below, after the class.
ORVANE_GUI_TEST_MAIN(TroubleshootGuiTest)
#include "troubleshoot_gui_test.moc"

// The Event Log page without a network: the list's columns and look, the filter form's
// defaults and its Apply and Reset Filter rules, Save and Open through the toolbar, the CSV
// export, and a log of one million records shown and scrolled to its end. The logs are put
// into the device list as a read would leave them. The PC is set to UTC.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"
#include "support/event_records.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <memory>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "core/bytes.h"
#include "eventlog/views/log_list_view.h"
#include "eventlog/views/log_option_view.h"
#include "gui_main.h"
#include "gui_support.h"

using namespace orvane;
using namespace orvane::app;
using test::EventSpec;

namespace {

constexpr std::uint32_t kMar10 = 1710028800; // 2024-03-10 00:00:00 UTC

// Terminal 701 (24-byte records).
const std::vector<EventSpec> kEvents = {
    {.code = 130, .attendance = 0xFFFF, .time = kMar10 + 60, .user = 0x1234, .device = 0x2bd},
    {.code = 23, .attendance = 2, .time = kMar10 + 120, .user = 0, .device = 0},
    {.code = 210, .attendance = 0xFFFF, .time = kMar10 + 86400 * 3, .user = 9, .device = 1},
    {.code = 38, .attendance = 0xFFFF, .time = kMar10 + 86400 * 40, .user = 7, .device = 701},
};

constexpr std::size_t kMillion = 1000000;
constexpr std::uint32_t kFirstTime = 1700000000; // 2023-11-14 22:13:20 UTC

// A million 24-byte records a minute apart; odd rows "Door Opened", even rows "Enroll
// Success", the user the row's number.
std::vector<std::uint8_t> MillionRecords() {
    std::vector<std::uint8_t> bytes(kMillion * 24, 0);
    for (std::size_t i = 0; i < kMillion; ++i) {
        std::uint8_t* p = bytes.data() + i * 24;
        p[0] = i % 2 ? 130 : 23;
        StoreLe16(p + 2, 0xFFFF);
        StoreLe32(p + 4, kFirstTime + static_cast<std::uint32_t>(i) * 60);
        StoreLe32(p + 8, static_cast<std::uint32_t>(i));
        StoreLe32(p + 12, 702);
    }
    return bytes;
}

QStringList RowTexts(const QAbstractItemModel* model, int row) {
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->index(row, column).data().toString();
    return texts;
}

QList<QStringList> AllRows(const QAbstractItemModel* model) {
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << RowTexts(model, row);
    return rows;
}

} // namespace

class LogPageGuiTest : public QObject {
    Q_OBJECT

private:
    test::ZoneGuard utc{"UTC0"};
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<CMainFrame> frame;

    views::CLogListView* List() const { return frame->EventLogList(); }
    views::CLogOptionView* Filter() const { return frame->EventLogFilter(); }
    const QAbstractItemModel* Model() const { return List()->model(); }

    // Terminals 701 (its log read) and 702 (not read), on the Event Log page.
    void ShowSite() {
        test::Fill(*list, {{701}, {702}});
        DeviceInfo& read = *list->FindDevice(701);
        read.deviceType = 4;
        read.logRecords = test::EventLogBytes(24, kEvents);
        read.logCount = static_cast<std::int32_t>(kEvents.size());
        list->FindDevice(702)->deviceType = 4;
        list->FindDevice(701)->ipAddress = inet_addr("198.18.7.1");
        list->FindDevice(702)->ipAddress = inet_addr("198.18.7.2");
        frame->DevicePane()->RebuildDeviceTree();
        frame->PageButton(CMainFrame::PageLog)->click();
    }

    // Selects a terminal in the Event Log tree.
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

    // Triggers a Log bar command, answering its file dialog with `path` (if given) and its
    // message box; returns the message shown.
    QString Command(int id, const QString& path = {}) {
        QString message;
        test::ModalDriver driver([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                // The name typed in, as a user would: selectFile() waits for the folder's
                // listing before an Open dialog takes it.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, protected
                return false;
            }
            return test::AnswerMessageBox(modal, &message);
        });
        QTest::mouseClick(test::BarButton(frame->LogBar(), frame->Action(id)), Qt::LeftButton);
        test::RunAskedCommands();
        return message;
    }

private slots:
    void init() {
        list = std::make_unique<CDeviceList>();
        FrameOptions options;
        options.interfaces = [] { return std::vector<std::string>{"198.18.0.1"}; };
        frame = std::make_unique<CMainFrame>(*list, options);
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
    }

    void cleanup() { frame.reset(); }

    void pageStartsWithItsColumnsAndDefaults() {
        ShowSite();
        QCOMPARE(frame->TopView(), static_cast<QWidget*>(List()));
        QCOMPARE(frame->BottomView(), static_cast<QWidget*>(Filter()));
        const QStringList captions = {"Date", "Device ID", "Event", "T&A Event", "User ID"};
        QCOMPARE(Model()->columnCount(), 5);
        for (int column = 0; column < 5; ++column)
            QCOMPARE(Model()->headerData(column, Qt::Horizontal).toString(), captions[column]);
        // The columns share the rows' width as designed (Date 150, Device ID 70, Event 250,
        // T&A Event 80, User ID 100): the whole width filled, Event the widest.
        int total = 0;
        for (int column = 0; column < 5; ++column) {
            total += List()->columnWidth(column);
            if (column != 2)
                QVERIFY(List()->columnWidth(2) > List()->columnWidth(column));
        }
        QCOMPARE(total, List()->viewport()->width());
        QVERIFY(!List()->isSortingEnabled());
        QCOMPARE(List()->palette().color(QPalette::Inactive, QPalette::Highlight),
                 QColor(70, 140, 255));
        QCOMPARE(List()->palette().color(QPalette::Active, QPalette::HighlightedText),
                 QColor(Qt::white));
        QCOMPARE(List()->frameShape(), QFrame::Box);
        QCOMPARE(List()->lineWidth(), 1);

        QCOMPARE(Filter()->StartEdit()->dateTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        QVERIFY(std::abs(Filter()->EndEdit()->dateTime().secsTo(QDateTime::currentDateTime())) <
                3600);
        QCOMPARE(Filter()->CategoryBox()->count(), 5);
        QCOMPARE(Filter()->CategoryBox()->itemText(4), QStringLiteral("Enroll/Delete Events"));
        QCOMPARE(Filter()->CategoryBox()->currentIndex(), 0);
        QCOMPARE(Model()->rowCount(), 0);
    }

    void treeSelectionShowsTheDevicesLog() {
        ShowSite();
        Select(701);
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device: 701(4 records)"));
        const QList<QStringList> rows = AllRows(Model());
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], (QStringList{"2024-03-10 00:01:00", "2bd", "Door Opened", "", "1234"}));
        QCOMPARE(rows[1], (QStringList{"2024-03-10 00:02:00", "", "Enroll Success", "2", "0"}));
        QCOMPARE(rows[3], (QStringList{"2024-04-19 00:00:00", "2bd", "Unknown: 38", "", "7"}));
        test::Screenshot(frame.get(), QStringLiteral("window-eventlog-rows"));
        // A terminal not read empties the list.
        Select(702);
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device: 702(Not Read)"));
        QCOMPARE(Model()->rowCount(), 0);
    }

    void categoryChangesOnlyThroughApplyAndReset() {
        ShowSite();
        Select(701);
        // A category chosen without Apply: a new filtering keeps the old one.
        Filter()->CategoryBox()->setCurrentIndex(4);
        Select(702);
        Select(701);
        QCOMPARE(Model()->rowCount(), 4);
        QTest::mouseClick(Filter()->ApplyButton(), Qt::LeftButton);
        QCOMPARE(AllRows(Model()),
                 (QList<QStringList>{{"2024-03-10 00:02:00", "", "Enroll Success", "2", "0"}}));
        // The pickers are read at every filtering: the start moved past the 10th counts at
        // the next one, with the applied category.
        Filter()->CategoryBox()->setCurrentIndex(0);
        QTest::mouseClick(Filter()->ApplyButton(), Qt::LeftButton);
        Filter()->StartEdit()->setDate(QDate(2024, 3, 11));
        Filter()->EndEdit()->setDateTime(QDateTime(QDate(2024, 3, 13), QTime(0, 0)));
        Select(702);
        Select(701);
        // From the 11th's midnight to the 13th's, both included.
        QCOMPARE(Model()->rowCount(), 1);
        QCOMPARE(RowTexts(Model(), 0)[2], QStringLiteral("Time Change"));
        // Reset Filter: every record again, and the controls show the defaults.
        Filter()->CategoryBox()->setCurrentIndex(2);
        QTest::mouseClick(Filter()->ResetButton(), Qt::LeftButton);
        QCOMPARE(Filter()->CategoryBox()->currentIndex(), 0);
        QCOMPARE(Filter()->StartEdit()->date(), QDate(2000, 1, 1));
        QCOMPARE(Model()->rowCount(), 4);
        test::Screenshot(Filter(), QStringLiteral("eventlog-filter"));
    }

    void applyWithoutASelectedDeviceChangesNothing() {
        ShowSite();
        Select(701);
        frame->LogPane()->Tree()->clearSelection();
        Filter()->CategoryBox()->setCurrentIndex(1);
        QTest::mouseClick(Filter()->ApplyButton(), Qt::LeftButton);
        QCOMPARE(Model()->rowCount(), 4);
        QCOMPARE(Filter()->Category(), EventCategory::Network);
    }

    void saveAndOpenThroughTheToolbar() {
        ShowSite();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("door.log"));
        QCOMPARE(Command(ID_LOG_SAVE, path), QStringLiteral("Please select a device first!"));
        QCOMPARE(Command(ID_LOG_READ), QStringLiteral("Please select a device first!"));
        Select(702);
        // The system's own typo.
        QCOMPARE(Command(ID_LOG_SAVE, path), QStringLiteral("Pleas read log records first!"));
        QVERIFY(!QFile::exists(path));

        Select(701);
        const QList<QStringList> shown = AllRows(Model());
        QCOMPARE(Command(ID_LOG_SAVE, path), QString());
        QCOMPARE(QFile(path).size(), qint64(228 + 4 * 24));

        Select(702);
        QCOMPARE(Command(ID_LOG_OPEN, path), QString());
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device 701(4 records)"));
        QCOMPARE(AllRows(Model()), shown);
        // The file went into the spare record; the terminal keeps its own log.
        QCOMPARE(list->m_spareInfo.deviceId, 701u);
        QCOMPARE(list->FindDevice(702)->logCount, 0);

        // A record area altered by one byte: the list stays as it was.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(240);
        file.write("\x7f", 1);
        file.close();
        QCOMPARE(Command(ID_LOG_OPEN, path), QStringLiteral("Cannot load the log file: -205"));
        QCOMPARE(AllRows(Model()), shown);
        QCOMPARE(frame->OpenEventLog(folder.filePath(QStringLiteral("missing.log"))), -202);
    }

    void exportWritesTheRowsAsShownAsCsv() {
        ShowSite();
        Select(701);
        Filter()->CategoryBox()->setCurrentIndex(4);
        QTest::mouseClick(Filter()->ApplyButton(), Qt::LeftButton);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("rows.csv"));
        QCOMPARE(Command(ID_LOG_EXPORTCSV, path), QString());
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The same text as `orvane log show FILE --csv --category enroll`.
        QCOMPARE(csv.readAll(), QByteArray("Date,Device ID,Event,T&A Event,User ID,Event Code\r\n"
                                           "2024-03-10 00:02:00,,Enroll Success,2,0,23\r\n"));
        // A folder that is not there.
        QCOMPARE(frame->ExportEventLogCsv(folder.filePath(QStringLiteral("no/such.csv"))), -202);
    }

    void aMillionRecordsScrollToTheEnd() {
        ShowSite();
        DeviceInfo& big = *list->FindDevice(702);
        big.logRecords = MillionRecords();
        big.logCount = static_cast<std::int32_t>(kMillion);
        Select(702);
        QCOMPARE(frame->LogPane()->Caption(), QStringLiteral("Device: 702(1000000 records)"));
        QCOMPARE(Model()->rowCount(), int(kMillion));

        List()->scrollToBottom();
        QCoreApplication::processEvents();
        const int last = int(kMillion) - 1;
        QCOMPARE(List()->verticalScrollBar()->value(), List()->verticalScrollBar()->maximum());
        const QRect lastRow = List()->visualRect(Model()->index(last, 0));
        QVERIFY(List()->viewport()->rect().contains(lastRow));
        QCOMPARE(RowTexts(Model(), last),
                 (QStringList{"2025-10-09 08:52:20", "2be", "Door Opened", "", "f423f"}));
        // Drawn at the end: the view paints only the rows on screen.
        QVERIFY(!List()->grab().isNull());
        test::Screenshot(frame.get(), QStringLiteral("window-eventlog-million"));
    }
};

ORVANE_GUI_TEST_MAIN(LogPageGuiTest)
#include "log_page_gui_test.moc"

// The main window at the size it opens at, on the demo site after a search (root, in the test
// bed): the device list fits without a horizontal scroll bar, every toolbar action is on
// screen, the device trees show whole texts, the Event Log caption stays one line. Run with
// QT_SCALE_FACTOR=1.25 or 1.5 it checks the same at those scalings (scripts/screenshots does).

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>

#include "app/command_ids.h"
#include "app/elided_label.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "bed_core.h"
#include "discovery/views/main_list_view.h"
#include "eventlog/views/log_list_view.h"
#include "eventlog/views/log_option_view.h"
#include "gui_bed_test.h"
#include "gui_main.h"
#include "gui_support.h"
#include "troubleshoot/views/troubleshooting_option.h"

using namespace orvane;
using namespace orvane::app;

namespace {

std::string DemoSite() {
    return test::ReadFile(qEnvironmentVariable("ORVANE_SOURCE_DIR").toStdString() +
                          "/sim/sites/example.json");
}

// Every shown column at least as wide as its caption and texts, and all of them within the
// rows' width, so no horizontal scroll bar is needed (unless `scrolls`: then they are only
// whole).
void CheckColumnsFit(QTableView* view, bool scrolls = false) {
    const QHeaderView* header = view->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int total = 0;
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        if (view->isColumnHidden(column))
            continue;
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        const int width = view->columnWidth(column);
        QVERIFY2(width >= static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                 qPrintable(caption));
        QVERIFY2(width >= header->fontMetrics().horizontalAdvance(caption) + 2 * margin,
                 qPrintable(caption));
        total += width;
    }
    if (scrolls)
        return;
    QVERIFY2(total <= view->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(total).arg(view->viewport()->width())));
    QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());
}

// Every item of the tree shown whole: the widest item, with its indentation, picture and
// check box, fits the tree's width.
void CheckTreeShowsWholeTexts(QTreeWidget* tree) {
    tree->expandAll();
    const int widest = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0);
    QVERIFY(tree->topLevelItemCount() > 0);
    QVERIFY2(widest <= tree->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(widest).arg(tree->viewport()->width())));
    QVERIFY(!tree->horizontalScrollBar()->isVisible());
}

} // namespace

class LayoutBedGuiTest : public test::GuiBedTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        OpenWindow(DemoSite());
        if (!WindowOpen())
            return;
        QCOMPARE(frame->size(), CMainFrame::kStartSize);
    }

    void cleanupTestCase() { CloseWindow(); }

    void emptyListNeedsNoScrollBar() {
        QCOMPARE(frame->ListView()->model()->rowCount(), 0);
        CheckColumnsFit(frame->ListView());
    }

    void demoSiteFitsTheList() {
        test::ClickBarButton(frame->NetworkBar(), frame->Action(ID_NETWORK_SEARCH));
        QCOMPARE(frame->ListView()->model()->rowCount(), 4); // one terminal answers no search
        // The terminal that only ARP finds, with its status: the widest texts of the demo.
        DeviceInfo silent;
        silent.deviceId = 0x20780102;
        silent.deviceType = 4;
        silent.ipAddress = inet_addr("198.19.50.5");
        silent.status = DEVICE_CANNOT_READ_CONFIG;
        QVERIFY(list->AddDevice(silent) != nullptr);
        frame->ListView()->RebuildList(*list);
        frame->DevicePane()->RebuildDeviceTree();
        CheckColumnsFit(frame->ListView());
        // The settings form below it is whole too.
        auto* form = frame->findChild<QScrollArea*>(QStringLiteral("networkOptionArea"));
        QVERIFY(form != nullptr);
        QTRY_VERIFY(!form->horizontalScrollBar()->isVisible());
        test::Screenshot(frame.get(), QStringLiteral("layout-network"));

        // A wider window: the columns take the room.
        const int before = frame->ListView()->columnWidth(2);
        frame->resize(CMainFrame::kStartSize.width() + 300, CMainFrame::kStartSize.height());
        QTRY_VERIFY(frame->ListView()->columnWidth(2) > before);
        CheckColumnsFit(frame->ListView());
        int total = 0;
        for (int column = 0; column < frame->ListView()->model()->columnCount(); ++column)
            total += frame->ListView()->columnWidth(column);
        QCOMPARE(total, frame->ListView()->viewport()->width());
        frame->resize(CMainFrame::kStartSize);
        QTRY_COMPARE(frame->size(), CMainFrame::kStartSize);
        CheckColumnsFit(frame->ListView());
    }

    void lastSeenColumnFits() {
        // Auto Refresh's Last Seen column, with an offline terminal's status: every column
        // whole; beside the demo's widest texts the rows scroll sideways at the start size, and
        // fit a window as much wider as the column is wide.
        std::vector<views::WatchMark> marks;
        for (const auto& row : frame->ListView()->RowsAsShown())
            marks.push_back({row[0].toUInt(), QStringLiteral("2026-12-14 10:42:07"), {}});
        QVERIFY(!marks.empty());
        marks.front().offlineStatus = QStringLiteral("Offline since 10:42");
        frame->ListView()->SetWatchMarks(marks);
        QVERIFY(!frame->ListView()->isColumnHidden(views::DeviceListModel::kLastSeenColumn));
        CheckColumnsFit(frame->ListView(), true);
        test::Screenshot(frame.get(), QStringLiteral("layout-network-last-seen"));
        const int lastSeen = static_cast<QAbstractItemView*>(frame->ListView())
                                 ->sizeHintForColumn(views::DeviceListModel::kLastSeenColumn);
        frame->resize(CMainFrame::kStartSize.width() + lastSeen, CMainFrame::kStartSize.height());
        QTRY_COMPARE(frame->width(), CMainFrame::kStartSize.width() + lastSeen);
        CheckColumnsFit(frame->ListView());
        frame->resize(CMainFrame::kStartSize);
        QTRY_COMPARE(frame->size(), CMainFrame::kStartSize);
        frame->ListView()->ClearWatchMarks();
        CheckColumnsFit(frame->ListView());
    }

    void everyToolbarActionIsOnScreen() {
        const std::pair<CMainFrame::Page, QToolBar*> pages[] = {
            {CMainFrame::PageLog, frame->LogBar()},
            {CMainFrame::PageTroubleshoot, frame->TroubleshootingBar()},
            {CMainFrame::PageNetwork, frame->NetworkBar()}};
        for (const auto& [page, bar] : pages) {
            frame->PageButton(page)->click();
            QVERIFY(bar->isVisible());
            int actions = 0;
            for (QAction* action : bar->actions()) {
                QWidget* button = bar->widgetForAction(action);
                if (action->isSeparator() || button == nullptr)
                    continue;
                ++actions;
                QVERIFY2(button->isVisible(), qPrintable(action->objectName()));
                QVERIFY2(bar->rect().contains(button->geometry()),
                         qPrintable(action->objectName()));
            }
            QVERIFY(actions > 0);
            // Nothing behind the overflow arrow.
            for (QToolButton* extension :
                 bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
                QVERIFY(!extension->isVisible());
        }
        // The file commands that have no room on the Network bar are named in its File menu.
        const auto* fileMenu = frame->findChild<QMenu*>(QStringLiteral("fileMenu"));
        QVERIFY(fileMenu);
        for (const int id : {ID_NETWORK_EXPORTCSV, ID_NETWORK_PRINT})
            QVERIFY(fileMenu->actions().contains(frame->Action(id)));
    }

    void treesShowWholeTexts() {
        // The longest item there can be: a 9-digit ID and a 15-character address.
        DeviceInfo longest;
        longest.deviceId = 539361537;
        longest.deviceType = 1;
        longest.ipAddress = inet_addr("169.254.254.254");
        QVERIFY(list->AddDevice(longest) != nullptr);
        frame->DevicePane()->RebuildDeviceTree();
        CheckTreeShowsWholeTexts(frame->DevicePane()->Tree());
        QTreeWidgetItem* item = frame->DevicePane()
                                    ->Tree()
                                    ->findItems(QStringLiteral("539361537(169.254.254.254)"),
                                                Qt::MatchExactly | Qt::MatchRecursive)
                                    .value(0);
        QVERIFY(item != nullptr);
        QCOMPARE(item->toolTip(0), item->text(0));
        // With check boxes.
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        CheckTreeShowsWholeTexts(frame->TroubleshootPane()->Tree());
        // Each option page whole, without scroll bars.
        auto* tabs = frame->TroubleshootingOptionView()->findChild<QTabWidget*>();
        QVERIFY(tabs != nullptr);
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            auto* area = qobject_cast<QScrollArea*>(tabs->currentWidget());
            QVERIFY(area != nullptr);
            QCoreApplication::processEvents(); // the page laid out
            test::Screenshot(frame.get(), QStringLiteral("layout-troubleshooting-%1").arg(page));
            QTRY_VERIFY2(!area->horizontalScrollBar()->isVisible(),
                         qPrintable(tabs->tabText(page)));
            QTRY_VERIFY2(!area->verticalScrollBar()->isVisible(), qPrintable(tabs->tabText(page)));
        }
        frame->PageButton(CMainFrame::PageLog)->click();
        CheckTreeShowsWholeTexts(frame->LogPane()->Tree());
        frame->PageButton(CMainFrame::PageNetwork)->click();
        QCOMPARE(list->DeleteDevice(539361537), 0);
        frame->DevicePane()->RebuildDeviceTree();
    }

    void eventLogCaptionStaysOneLine() {
        frame->PageButton(CMainFrame::PageLog)->click();
        CShortcutPaneLog* pane = frame->LogPane();
        const int oneLine = pane->CaptionLabel()->height();
        const QString caption = QStringLiteral("Device: 544735489(1200000 records) and more");
        pane->SetCaption(caption);
        QCOMPARE(pane->Caption(), caption);
        QCOMPARE(pane->CaptionLabel()->toolTip(), caption);
        QCOMPARE(pane->CaptionLabel()->height(), oneLine);
        const QString shown = pane->CaptionLabel()->ShownText();
        QVERIFY(shown.endsWith(QChar(0x2026)) || shown == caption);
        QVERIFY(pane->CaptionLabel()->fontMetrics().horizontalAdvance(shown) <=
                pane->CaptionLabel()->contentsRect().width());
        test::Screenshot(frame.get(), QStringLiteral("layout-eventlog"));
        frame->PageButton(CMainFrame::PageNetwork)->click();
    }

    void eventLogFitsItsStartSize() {
        // The archive the page's Archive root shows, a file of the test's own.
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        frame->SetArchiveLocation(folder.filePath(QStringLiteral("archive.sqlite")));
        frame->PageButton(CMainFrame::PageLog)->click();
        views::CLogListView* rows = frame->EventLogList();
        auto* filterArea = frame->findChild<QScrollArea*>(QStringLiteral("logOptionArea"));
        QVERIFY(filterArea != nullptr);
        // A device's log (none read: an empty list), then the Archive root (empty as well).
        for (const bool archive : {false, true}) {
            if (archive) {
                frame->LogPane()->Tree()->setCurrentItem(frame->LogPane()->ArchiveItem());
                QVERIFY(rows->ShowsArchive());
            }
            const QString where = archive ? QStringLiteral("archive") : QStringLiteral("log");
            QCOMPARE(rows->model()->rowCount(), 0);
            QCoreApplication::processEvents(); // the page laid out
            test::Screenshot(frame.get(), QStringLiteral("layout-eventlog-") + where);
            CheckColumnsFit(rows);
            // The whole filter on screen: no scroll bar, every button as wide as its text.
            QTRY_VERIFY2(!filterArea->horizontalScrollBar()->isVisible(), qPrintable(where));
            QTRY_VERIFY2(!filterArea->verticalScrollBar()->isVisible(), qPrintable(where));
            for (QWidget* control : frame->EventLogFilter()->findChildren<QWidget*>()) {
                if (!control->isVisible())
                    continue;
                const QRect at(control->mapTo(filterArea->viewport(), QPoint(0, 0)),
                               control->size());
                QVERIFY2(filterArea->viewport()->rect().contains(at),
                         qPrintable(control->objectName() + QLatin1Char(' ') + where));
                if (auto* button = qobject_cast<QPushButton*>(control))
                    QVERIFY2(button->width() >= button->sizeHint().width(),
                             qPrintable(button->text()));
                // The pickers' dates whole (an edit's text keeps two pixels each side).
                if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                    const QMargins margins = edit->textMargins();
                    QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) + 4 <=
                                 edit->contentsRect().width() - margins.left() - margins.right(),
                             qPrintable(edit->text()));
                }
            }
        }
        frame->PageButton(CMainFrame::PageNetwork)->click();
    }

    void selectorWidthIsKept() {
        QSplitter* columns = frame->findChild<QSplitter*>(QStringLiteral("columns"));
        QVERIFY(columns != nullptr);
        const int before = columns->sizes().value(0);
        columns->setSizes({before - 30, frame->width() - before + 30});
        const int width = columns->sizes().value(0);
        QVERIFY(width < before);
        QVERIFY(frame->close());
        QCOMPARE(QSettings().value(QStringLiteral("ShortcutBar/width")).toInt(), width);
        // A new window opens with the width the user left.
        frame = std::make_unique<CMainFrame>(*list);
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
        columns = frame->findChild<QSplitter*>(QStringLiteral("columns"));
        QCOMPARE(columns->sizes().value(0), width);
    }
};

ORVANE_GUI_TEST_MAIN(LayoutBedGuiTest)
#include "layout_bed_gui_test.moc"

// The window and its dialogs as a screen reader or an automation tool sees them: through the
// accessibility interface alone. Every control has a name, a label that shows a value carries
// it, check boxes in trees report their state, buttons do their job through their default
// action, and every command has a keyboard route. Nothing here reaches the network: commands
// asked for are counted and then dropped before they run.

// Before Qt's headers, which define "slots" as a word of their own.
#include "support/device_fixtures.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <arpa/inet.h>
#include <memory>
#include <utility>
#include <vector>

#include "app/about_dialog.h"
#include "app/app_icons.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/progress_dialog.h"
#include "app/shortcut_panes.h"
#include "discovery/views/add_device_dialog.h"
#include "discovery/views/apply_others_dialog.h"
#include "discovery/views/assign_addresses_dialog.h"
#include "discovery/views/ipv4_edit.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "gui_main.h"
#include "gui_support.h"
#include "support/recording_host.h"

using namespace orvane;
using namespace orvane::app;

namespace {

bool Interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::TreeItem:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

// The tree item that an accessible tree item stands for (texts are unique in these trees).
QTreeWidgetItem* TreeItemOf(QAccessibleInterface* iface) {
    QAccessibleInterface* parent = iface->parent();
    while (parent != nullptr && qobject_cast<QTreeWidget*>(parent->object()) == nullptr)
        parent = parent->parent();
    auto* tree = parent ? qobject_cast<QTreeWidget*>(parent->object()) : nullptr;
    if (tree == nullptr)
        return nullptr;
    const auto found =
        tree->findItems(iface->text(QAccessible::Name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.front() : nullptr;
}

// Whether the item's Toggle action flips its check box as a click would (a partly checked box
// becomes checked) and the item then reports the new state. The tree's check marks are put
// back afterwards, parents before their children, since a parent's box sets its children's.
bool ToggleFlips(QAccessibleInterface* iface, QTreeWidgetItem* item) {
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (actions == nullptr ||
        !actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        return false;
    std::vector<std::pair<QTreeWidgetItem*, Qt::CheckState>> before;
    for (QTreeWidgetItemIterator it(item->treeWidget()); *it; ++it)
        before.emplace_back(*it, (*it)->checkState(0));
    const Qt::CheckState expected =
        item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    const bool flipped = item->checkState(0) == expected &&
                         bool(iface->state().checked) == (expected == Qt::Checked);
    for (const auto& [each, state] : before)
        each->setCheckState(0, state);
    return flipped;
}

// What a screen reader would miss below `iface` (the parts on screen only): a control without
// a name, a combo box named after its value instead of a label, a label showing a value that
// it does not carry, a check box in a tree that does not report its state or that its Toggle
// action does not flip.
void Inspect(QAccessibleInterface* iface, const QString& path, QStringList& problems) {
    if (iface == nullptr || iface->state().invisible)
        return;
    const QString name = iface->text(QAccessible::Name);
    const QString where = path + QLatin1Char('/') + name;
    const QAccessible::Role role = iface->role();
    if (Interactive(role) && name.trimmed().isEmpty())
        problems << QStringLiteral("%1: a control of role %2 without a name").arg(where).arg(role);
    if (role == QAccessible::ComboBox && iface->relations(QAccessible::Label).isEmpty())
        problems << QStringLiteral("%1: a combo box without a label").arg(where);
    if (auto* label = qobject_cast<QLabel*>(iface->object())) {
        QString shown = label->text();
        // The "&" of a label's mnemonic is not read out.
        if (label->buddy() != nullptr)
            shown.remove(QRegularExpression(QStringLiteral("&(?=[^&])")));
        if (!shown.isEmpty() && name != shown && iface->text(QAccessible::Description) != shown)
            problems << QStringLiteral("%1: shows \"%2\" but does not carry it").arg(where, shown);
    }
    if (role == QAccessible::TreeItem) {
        if (QTreeWidgetItem* item = TreeItemOf(iface);
            item != nullptr && item->data(0, Qt::CheckStateRole).isValid()) {
            const QAccessible::State state = iface->state();
            const Qt::CheckState check = item->checkState(0);
            if (!state.checkable || bool(state.checked) != (check == Qt::Checked) ||
                bool(state.checkStateMixed) != (check == Qt::PartiallyChecked))
                problems << QStringLiteral("%1: its check box's state is not reported").arg(where);
            else if (!ToggleFlips(iface, item))
                problems << QStringLiteral("%1: its Toggle does not flip its check box").arg(where);
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        Inspect(iface->child(i), where, problems);
}

QStringList Problems(QObject* object) {
    QStringList problems;
    Inspect(QAccessible::queryAccessibleInterface(object), QString(), problems);
    return problems;
}

// The accessible tree item named `text` below `object`.
QAccessibleInterface* FindNamed(QAccessibleInterface* iface, const QString& text) {
    if (iface == nullptr)
        return nullptr;
    if (iface->text(QAccessible::Name) == text)
        return iface;
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* found = FindNamed(iface->child(i), text))
            return found;
    }
    return nullptr;
}

// Runs the default action, the first one offered, as an automation tool does.
QString DoDefaultAction(QAccessibleInterface* iface) {
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (actions == nullptr || actions->actionNames().isEmpty())
        return {};
    const QString action = actions->actionNames().front();
    actions->doAction(action);
    return action;
}

std::uint32_t Addr(const char* text) {
    return inet_addr(text);
}

} // namespace

class AccessibilityGuiTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CDeviceList> list;
    std::unique_ptr<CMainFrame> frame;

    // Terminals 10 (slaves 20 and 21), 9 and 13, all read.
    void FillSite() {
        test::Fill(*list, {{10, {{20, 3}, {21, 3}}}, {9}, {13}});
        const char* addresses[] = {"198.18.1.10", "198.18.1.9", "198.18.1.13"};
        int i = 0;
        for (auto& slot : list->Slots()) {
            if (!slot.inUse)
                continue;
            DeviceInfo& d = slot.mainInfo;
            d.ipAddress = Addr(addresses[i++]);
            d.subnetMask = Addr("255.255.0.0");
            d.port = 1470;
            d.serverIp = Addr("198.18.0.1");
            d.serverPort = 7005;
            d.rs485Mode = d.deviceId == 9 ? 4 : -1;
            slot.configPending = 0;
        }
        frame->ListView()->RebuildList(*list);
        frame->DevicePane()->RebuildDeviceTree();
    }

    // The commands asked for so far are dropped: none of them runs.
    void DropAskedCommands() {
        QCoreApplication::removePostedEvents(frame.get(), QEvent::MetaCall);
    }

private slots:
    void init() {
        list = std::make_unique<CDeviceList>();
        FrameOptions options;
        options.interfaces = [] { return std::vector<std::string>{"198.18.0.1"}; };
        options.adapters = [] { return std::vector<Adapter>{}; };
        frame = std::make_unique<CMainFrame>(*list, options);
        QVERIFY(test::ShowAt(*frame, CMainFrame::kStartSize));
        FillSite();
    }

    void cleanup() {
        DropAskedCommands();
        frame.reset();
    }

    void everyPageShowsNamesValuesAndCheckStates() {
        // A device shown in the form, so its ID and MAC are on screen.
        QVERIFY(frame->ListView()->SelectDeviceRow(9));
        frame->OptionView()->ShowDevice(9);
        QCOMPARE(frame->OptionView()->IdLabel()->accessibleDescription(), QStringLiteral("9"));
        for (const auto page :
             {CMainFrame::PageNetwork, CMainFrame::PageLog, CMainFrame::PageTroubleshoot}) {
            frame->PageButton(page)->click();
            if (page == CMainFrame::PageTroubleshoot)
                frame->TroubleshootPane()->Tree()->expandAll();
            const QStringList problems = Problems(frame.get());
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        }
        // The caption reads as what it is and what it shows.
        QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(
            frame->TroubleshootPane()->findChild<QLabel*>(QStringLiteral("paneCaption")));
        QCOMPARE(caption->text(QAccessible::Name), QStringLiteral("Pane caption"));
        QCOMPARE(caption->text(QAccessible::Description), frame->TroubleshootPane()->Caption());
        QVERIFY(
            caption->text(QAccessible::Description).startsWith(QStringLiteral("Found Devices: ")));

        // A narrow window puts commands behind the bar's overflow button, which has a name.
        frame->resize(300, frame->height());
        QTRY_VERIFY(frame->TroubleshootingBar()
                        ->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"))
                        ->isVisible());
        const QStringList barProblems = Problems(frame->TroubleshootingBar());
        QVERIFY2(barProblems.isEmpty(), qPrintable(barProblems.join(QLatin1Char('\n'))));
    }

    void valueLabelsFollowTheirValues() {
        // (The change events go to the platform's accessibility bridge, which the offscreen
        // platform does not have; what a reader fetches after them is checked here.)
        QLabel* caption = frame->DevicePane()->findChild<QLabel*>(QStringLiteral("paneCaption"));
        QCOMPARE(caption->accessibleDescription(), frame->DevicePane()->Caption());
        test::Fill(*list, {});
        frame->DevicePane()->RebuildDeviceTree();
        QCOMPARE(caption->accessibleDescription(), QStringLiteral("Found Devices: 0"));
        QAccessibleInterface* id =
            QAccessible::queryAccessibleInterface(frame->OptionView()->IdLabel());
        frame->OptionView()->ClearForm();
        QCOMPARE(id->text(QAccessible::Name), QStringLiteral("Device ID"));
        QVERIFY(id->text(QAccessible::Description).isEmpty());
    }

    void pageButtonsSwitchThePageThroughTheirDefaultAction() {
        // Any order, so each page is reached from another.
        for (const auto page : {CMainFrame::PageTroubleshoot, CMainFrame::PageLog,
                                CMainFrame::PageNetwork, CMainFrame::PageLog}) {
            QAccessibleInterface* button =
                QAccessible::queryAccessibleInterface(frame->PageButton(page));
            QVERIFY(!DoDefaultAction(button).isEmpty());
            QCOMPARE(frame->CurrentPage(), page);
            QVERIFY(button->state().checked);
            const QToolBar* bar = page == CMainFrame::PageNetwork ? frame->NetworkBar()
                                  : page == CMainFrame::PageLog   ? frame->LogBar()
                                                                  : frame->TroubleshootingBar();
            QVERIFY(bar->isVisible());
        }
        // The selector follows a page chosen by other means.
        frame->SwitchPage(QStringLiteral("Troubleshooting"));
        QVERIFY(frame->PageButton(CMainFrame::PageTroubleshoot)->isChecked());
        QVERIFY(!frame->PageButton(CMainFrame::PageLog)->isChecked());
    }

    void toolbarButtonsAskForTheirCommandAndReturnAtOnce() {
        for (const auto page :
             {CMainFrame::PageNetwork, CMainFrame::PageLog, CMainFrame::PageTroubleshoot}) {
            frame->PageButton(page)->click();
            QToolBar* bar = page == CMainFrame::PageNetwork ? frame->NetworkBar()
                            : page == CMainFrame::PageLog   ? frame->LogBar()
                                                            : frame->TroubleshootingBar();
            for (QAction* action : bar->actions()) {
                QWidget* button = bar->widgetForAction(action);
                if (action->isSeparator() || qobject_cast<QToolButton*>(button) == nullptr)
                    continue;
                // A toggle (Auto Refresh) is asked for by toggling it, a button by pressing.
                const QSignalSpy asked(action, action->isCheckable() ? &QAction::toggled
                                                                     : &QAction::triggered);
                QCOMPARE(DoDefaultAction(QAccessible::queryAccessibleInterface(button)),
                         action->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                               : QAccessibleActionInterface::pressAction());
                // The call has returned with the command asked for and nothing opened yet.
                QVERIFY2(asked.count() == 1, qPrintable(action->text()));
                QVERIFY(QApplication::activeModalWidget() == nullptr);
                DropAskedCommands();
            }
        }
    }

    void checkBoxesInTreesReportAndFollowTheKeyboard() {
        frame->PageButton(CMainFrame::PageTroubleshoot)->click();
        QTreeWidget* tree = frame->TroubleshootPane()->Tree();
        tree->expandAll();
        QAccessibleInterface* treeIface = QAccessible::queryAccessibleInterface(tree);
        QAccessibleInterface* terminal = FindNamed(treeIface, QStringLiteral("9(198.18.1.9)"));
        QVERIFY(terminal != nullptr);
        QVERIFY(terminal->state().checkable);
        QVERIFY(!terminal->state().checked);
        // Its default action, Toggle, ticks it and takes the tick away again.
        QCOMPARE(DoDefaultAction(terminal), QAccessibleActionInterface::toggleAction());
        QCOMPARE(frame->TroubleshootPane()->CountCheckedDevices(), 1);
        QVERIFY(terminal->state().checked);
        QCOMPARE(DoDefaultAction(terminal), QAccessibleActionInterface::toggleAction());
        QCOMPARE(frame->TroubleshootPane()->CountCheckedDevices(), 0);
        QVERIFY(!terminal->state().checked);

        // Space on the focused item flips its check; on a root, its terminals follow.
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        tree->setFocus();
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("9(198.18.1.9)"), Qt::MatchExactly | Qt::MatchRecursive)
                .front());
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(frame->TroubleshootPane()->CountCheckedDevices(), 1);
        QVERIFY(terminal->state().checked);
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(frame->TroubleshootPane()->CountCheckedDevices(), 3);
        const QStringList problems = Problems(tree);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void dialogsShowNamesAndValues() {
        CAboutDialog about(frame.get());
        views::CAddDeviceDialog add(frame.get());
        CProgressDialog progress(
            frame.get(), [](WorkerHost&) {}, "Probe");
        WorkerHost& host = progress;
        host.SetStatusLine1("Searching devices in a subnet.");
        host.SetStatusLine2("198.18.1.9");
        const views::ApplyTreeIcons icons{DeviceTypeIcon, ThemeIcon(IconId::Connectable),
                                          ThemeIcon(IconId::Unconnectable)};
        views::CApplyOthersDlg apply(*list, *list->FindDevice(10), "198.18.0.1", icons,
                                     frame.get());
        views::CAssignAddressesDlg assign(*list, {}, {9}, frame.get());
        for (QWidget* dialog :
             std::initializer_list<QWidget*>{&about, &add, &progress, &apply, &assign}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QStringList problems = Problems(dialog);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
            dialog->hide();
        }
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(progress.StatusLabel(2));
        QCOMPARE(line->text(QAccessible::Name), QStringLiteral("Status line 2"));
        QCOMPARE(line->text(QAccessible::Description), QStringLiteral("198.18.1.9"));

        // The apply dialog's group box is a check box of its own, partly checked here.
        apply.ConnectableRoot()->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(apply.ConnectableRoot()->checkState(0), Qt::PartiallyChecked);
        QAccessibleInterface* group = FindNamed(QAccessible::queryAccessibleInterface(apply.Tree()),
                                                QStringLiteral("Connectable"));
        QVERIFY(group != nullptr);
        QVERIFY(group->state().checkable);
        QVERIFY(!group->state().checked);
        QVERIFY(group->state().checkStateMixed);
        // Toggled, the partly checked group ticks all its devices.
        QCOMPARE(DoDefaultAction(group), QAccessibleActionInterface::toggleAction());
        QVERIFY(group->state().checked && !group->state().checkStateMixed);
        for (int i = 0; i < apply.ConnectableRoot()->childCount(); ++i)
            QCOMPARE(apply.ConnectableRoot()->child(i)->checkState(0), Qt::Checked);

        // Tab walks the Add dialog in reading order.
        QStringList order;
        QWidget* at = nullptr;
        for (QWidget* widget : add.findChildren<QWidget*>()) {
            if (widget->accessibleName() == QStringLiteral("IP Address"))
                at = widget;
        }
        QVERIFY(at != nullptr);
        while (order.size() < 5) {
            if ((at->focusPolicy() & Qt::TabFocus) != 0 && at->isVisibleTo(&add) && at->isEnabled())
                order << (at->accessibleName().isEmpty() ? at->property("text").toString()
                                                         : at->accessibleName());
            at = at->nextInFocusChain();
        }
        QCOMPARE(order, (QStringList{QStringLiteral("IP Address"), QStringLiteral("Device Type"),
                                     QStringLiteral("Port No."), QStringLiteral("OK"),
                                     QStringLiteral("Cancel")}));
    }

    void assignAddressesWorksWithTheKeyboard() {
        // The previews run their workers on a recording host; without a probe nothing is sent.
        views::AssignContext context;
        context.runWorker = [](const std::string&, const std::function<void(WorkerHost&)>& run) {
            RecordingHost host;
            run(host);
        };
        views::CAssignAddressesDlg dialog(*list, context, {9}, frame.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Every box has a label whose letter reaches it (its buddy); typed into, Enter previews.
        QStringList labelled;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->buddy() != nullptr && label->text().contains(QLatin1Char('&')))
                labelled << label->buddy()->accessibleName();
        }
        QCOMPARE(labelled.size(), 10); // the nine settings and the plan table
        const struct {
            QLineEdit* box;
            const char* text;
        } fields[] = {
            {dialog.StartEdit(), "198.18.1.100"},
            {dialog.MaskEdit(), "255.255.255.0"},
            {dialog.PortEdit(), "1471"},
        };
        for (const auto& field : fields) {
            QVERIFY(labelled.contains(field.box->accessibleName()));
            field.box->setFocus();
            QTest::keyClicks(field.box, QString::fromLatin1(field.text));
        }
        QVERIFY(!dialog.ApplyButton()->isEnabled());
        QTest::keyClick(dialog.PortEdit(), Qt::Key_Return);
        QCOMPARE(dialog.Table()->rowCount(), 1);
        QCOMPARE(dialog.Table()->item(0, 0)->text(), QStringLiteral("9"));
        QVERIFY(dialog.Table()->item(0, 2)->text().startsWith(QStringLiteral("ip 198.18.1.100\n")));
        QVERIFY(dialog.ApplyButton()->isEnabled());
        QVERIFY(dialog.ApplyButton()->isDefault());
        // Space on a terminal in the tree checks it; the preview is gone until asked again.
        QTreeWidget* tree = dialog.Tree();
        tree->setFocus();
        tree->setCurrentItem(tree->findItems(QStringLiteral("13(198.18.1.13)"),
                                             Qt::MatchExactly | Qt::MatchRecursive)
                                 .front());
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(dialog.Table()->rowCount(), 0);
        QVERIFY(!dialog.ApplyButton()->isEnabled());
        const QStringList problems = Problems(&dialog);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void everyCommandHasAKeyboardRoute() {
        // Every toolbar command has a shortcut; Serial, which does nothing, is the exception.
        // The menus' commands are reached through their menus' mnemonics.
        for (QToolBar* bar : {frame->NetworkBar(), frame->TroubleshootingBar(), frame->LogBar()}) {
            for (QAction* action : bar->actions()) {
                if (action->isSeparator() || action == frame->Action(ID_NETWORK_SEARCHSERIAL) ||
                    qobject_cast<QToolButton*>(bar->widgetForAction(action)) == nullptr)
                    continue;
                QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->objectName()));
                QVERIFY2(action->toolTip().contains(
                             action->shortcut().toString(QKeySequence::NativeText)),
                         qPrintable(action->objectName()));
            }
        }
        for (QAction* menu : frame->menuBar()->actions()) {
            QVERIFY2(menu->text().contains(QLatin1Char('&')), qPrintable(menu->text()));
        }

        // On each page, its keys reach its own commands only: no key is taken twice.
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        const auto pressAsks = [this](QKeyCombination key, QAction* action) {
            const QSignalSpy asked(action, &QAction::triggered);
            QTest::keyClick(frame.get(), key.key(), key.keyboardModifiers());
            const bool once = asked.count() == 1;
            DropAskedCommands();
            return once;
        };
        const struct {
            int page;
            QKeyCombination key;
            int command;
        } routes[] = {
            {CMainFrame::PageNetwork, Qt::CTRL | Qt::Key_F, ID_NETWORK_SEARCH},
            {CMainFrame::PageNetwork, QKeyCombination(Qt::Key_F5), ID_NETWORK_REFRESH},
            {CMainFrame::PageNetwork, Qt::CTRL | Qt::Key_S, ID_NETWORK_SAVE},
            {CMainFrame::PageNetwork, Qt::CTRL | Qt::Key_O, ID_NETWORK_OPEN},
            {CMainFrame::PageNetwork, QKeyCombination(Qt::Key_Delete), ID_NETWORK_DELETE},
            {CMainFrame::PageNetwork, Qt::CTRL | Qt::SHIFT | Qt::Key_A, ID_NETWORK_ASSIGN},
            {CMainFrame::PageLog, Qt::CTRL | Qt::Key_S, ID_LOG_SAVE},
            {CMainFrame::PageLog, Qt::CTRL | Qt::Key_O, ID_LOG_OPEN},
            {CMainFrame::PageLog, Qt::CTRL | Qt::Key_R, ID_LOG_READ},
            {CMainFrame::PageTroubleshoot, Qt::CTRL | Qt::Key_S, ID_TROUBLESHOOTING_SAVEAS},
            {CMainFrame::PageTroubleshoot, Qt::CTRL | Qt::Key_O, ID_TROUBLESHOOTING_OPEN},
            {CMainFrame::PageTroubleshoot, Qt::CTRL | Qt::Key_L, ID_TROUBLESHOOTING_CLEAR},
        };
        for (const auto& route : routes) {
            // Ctrl+1, 2, 3 choose the page.
            QTest::keyClick(frame.get(), static_cast<Qt::Key>(Qt::Key_1 + route.page),
                            Qt::ControlModifier);
            QCOMPARE(static_cast<int>(frame->CurrentPage()), route.page);
            QVERIFY2(pressAsks(route.key, frame->Action(route.command)),
                     qPrintable(frame->Action(route.command)->objectName()));
        }
    }
};

ORVANE_GUI_TEST_MAIN(AccessibilityGuiTest)
#include "accessibility_gui_test.moc"

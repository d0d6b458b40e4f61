// Keyboard routes: a shortcut for every toolbar command and for each page, shown in the
// button's tooltip. A command's shortcut works while its bar is in the window, so the Save and
// Open of each page share Ctrl+S and Ctrl+O without ever meeting. The bars' overflow buttons
// get a name.

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QKeySequence>
#include <QToolBar>
#include <QToolButton>

#include "app/command_ids.h"
#include "app/main_frame.h"

namespace orvane::app {
namespace {

struct CommandKey {
    int id;
    QKeyCombination key;
};

// Serial has no key: it does nothing. Image, About and Check this PC are reached through
// their menus.
const CommandKey kCommandKeys[] = {
    {ID_NETWORK_SEARCH, Qt::CTRL | Qt::Key_F},
    {ID_NETWORK_ADVSEARCH, Qt::CTRL | Qt::SHIFT | Qt::Key_F},
    {ID_NETWORK_DETECT, Qt::CTRL | Qt::Key_D},
    {ID_NETWORK_ADD, Qt::CTRL | Qt::Key_N},
    {ID_NETWORK_DELETE, QKeyCombination(Qt::Key_Delete)},
    {ID_NETWORK_DELETEALL, Qt::SHIFT | Qt::Key_Delete},
    {ID_NETWORK_REFRESH, QKeyCombination(Qt::Key_F5)},
    {ID_NETWORK_AUTOREFRESH, Qt::SHIFT | Qt::Key_F5},
    {ID_NETWORK_SAVE, Qt::CTRL | Qt::Key_S},
    {ID_NETWORK_OPEN, Qt::CTRL | Qt::Key_O},
    {ID_NETWORK_PRINT, Qt::CTRL | Qt::Key_P},
    {ID_NETWORK_EXPORTCSV, Qt::CTRL | Qt::Key_E},
    {ID_NETWORK_ASSIGN, Qt::CTRL | Qt::SHIFT | Qt::Key_A},
    {ID_TROUBLESHOOTING_PING, Qt::CTRL | Qt::SHIFT | Qt::Key_P},
    {ID_TROUBLESHOOTING_CAPTURE, Qt::CTRL | Qt::SHIFT | Qt::Key_C},
    {ID_TROUBLESHOOTING_NETWORK, Qt::CTRL | Qt::Key_T},
    {ID_TROUBLESHOOTING_CLEAR, Qt::CTRL | Qt::Key_L},
    {ID_TROUBLESHOOTING_SAVEAS, Qt::CTRL | Qt::Key_S},
    {ID_TROUBLESHOOTING_OPEN, Qt::CTRL | Qt::Key_O},
    {ID_LOG_READ, Qt::CTRL | Qt::Key_R},
    {ID_LOG_SAVE, Qt::CTRL | Qt::Key_S},
    {ID_LOG_OPEN, Qt::CTRL | Qt::Key_O},
    {ID_LOG_EXPORTCSV, Qt::CTRL | Qt::Key_E},
    {ID_LOG_COLLECTALL, Qt::CTRL | Qt::SHIFT | Qt::Key_R},
};

void SetKey(QAction* action, const QKeySequence& key) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(
        QStringLiteral("%1 (%2)").arg(action->statusTip(), key.toString(QKeySequence::NativeText)));
}

} // namespace

void CMainFrame::CreateKeyboardRoutes() {
    for (const CommandKey& command : kCommandKeys)
        SetKey(m_actions.at(command.id), QKeySequence(command.key));

    // Ctrl+1, 2 and 3 choose the pages in the selector's order.
    for (int i = 0; i < 3; ++i) {
        QAbstractButton* button = m_pageButtons->button(i);
        auto* key = new QAction(button->text(), this);
        key->setObjectName(QStringLiteral("pageKey%1").arg(i));
        key->setStatusTip(button->text());
        SetKey(key, QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)));
        button->setToolTip(key->toolTip());
        connect(key, &QAction::triggered, button, &QAbstractButton::click);
        addAction(key);
    }

    for (QToolBar* bar : {m_networkBar, m_troubleBar, m_logBar}) {
        if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            more->setAccessibleName(QStringLiteral("More commands"));
    }
}

} // namespace orvane::app

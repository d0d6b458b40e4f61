// The commands that open the dialogs of their own threads: Apply to Others (Network page) and
// Image (Troubleshooting page), with the menu and context-menu entries that offer them.

#include <QAction>
#include <QMenuBar>
#include <QTreeWidget>

#include "app/app_icons.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "diagnostics/capture_target.h"
#include "diagnostics/diagnostic_messages.h"
#include "diagnostics/views/capture_image_dialog.h"
#include "discovery/views/apply_others_dialog.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"

namespace orvane::app {

void CMainFrame::CreateDialogCommands() {
    // Image has no button: a Troubleshooting menu, shown on that page, and the context menu of
    // the page's device tree offer it.
    QAction* image = m_actions.at(ID_TROUBLESHOOTING_CAPTURE_IMAGE);
    connect(image, &QAction::triggered, this, &CMainFrame::OnCaptureImage, Qt::QueuedConnection);
    m_troubleMenu = new QMenu(QStringLiteral("&Troubleshooting"), this);
    m_troubleMenu->setObjectName(QStringLiteral("troubleshootingMenu"));
    m_troubleMenu->addAction(image);
    menuBar()->insertMenu(menuBar()->actions().value(0), m_troubleMenu);
    m_troubleMenu->menuAction()->setVisible(m_page == PageTroubleshoot);
    QTreeWidget* tree = m_paneTrouble->Tree();
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    tree->addAction(image);

    // Apply to Others: the form's button stays disabled; a device row's context menu opens the
    // dialog for the device the form shows (right-clicking a row selects it).
    connect(m_optionView, &views::CNetworkOptionView::ApplyToOthersRequested, this,
            &CMainFrame::OnApplyToOthers);
    auto* applyOthers = new QAction(QStringLiteral("Apply to Others..."), this);
    applyOthers->setObjectName(QStringLiteral("applyToOthersAction"));
    applyOthers->setStatusTip(
        QStringLiteral("Copy the DHCP, server and RS485 settings of this device to others"));
    connect(applyOthers, &QAction::triggered, m_optionView,
            &views::CNetworkOptionView::OnApplyToOthers, Qt::QueuedConnection);
    m_listView->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_listView->addAction(applyOthers);
}

void CMainFrame::ShowPageMenus() {
    if (m_troubleMenu != nullptr)
        m_troubleMenu->menuAction()->setVisible(m_page == PageTroubleshoot);
    if (m_fileMenu != nullptr)
        m_fileMenu->menuAction()->setVisible(m_page == PageNetwork);
}

void CMainFrame::OnApplyToOthers(std::uint32_t sourceId) {
    const DeviceInfo* source = m_list.FindDevice(sourceId);
    if (source == nullptr)
        return;
    const views::ApplyTreeIcons icons{DeviceTypeIcon, ThemeIcon(IconId::Connectable),
                                      ThemeIcon(IconId::Unconnectable)};
    views::CApplyOthersDlg dialog(m_list, *source, LocalAddressFor(sourceId), icons, this);
    dialog.setWindowIcon(AppIcon(IconId::App));
    // The list view is not updated here: it shows the new values after its next rebuild.
    dialog.exec();
}

void CMainFrame::OnCaptureImage() {
    const DeviceInfo* target = FindCaptureTarget(m_list, m_paneTrouble->Selection());
    if (target == nullptr) {
        Message(QString::fromLatin1(kMsgSelectDevice));
        return;
    }
    views::CCaptureImageDialog dialog(m_list, *target, LocalAddressFor(target->deviceId), this);
    dialog.setWindowIcon(AppIcon(IconId::App));
    dialog.exec();
}

} // namespace orvane::app

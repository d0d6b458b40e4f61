// Assign Addresses: many terminals' network settings from a range or a plan file, offered on the
// Network bar and in the device list's context menu. The dialog's runs go behind the progress
// dialog; when they are done the list, the tree and the form show the new values.

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include "app/app_icons.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "discovery/provision_probe.h"
#include "discovery/settings_check.h"
#include "discovery/views/assign_addresses_dialog.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"

namespace orvane::app {

void CMainFrame::CreateProvisionCommands() {
    auto* assign =
        new QAction(ThemeIcon(IconId::Assign), QStringLiteral("Assign Addresses..."), this);
    assign->setIconText(QStringLiteral("Assign Addresses"));
    assign->setObjectName(QStringLiteral("ID_NETWORK_ASSIGN"));
    assign->setData(ID_NETWORK_ASSIGN);
    const QString tip = QStringLiteral("Give many devices their addresses from a range or a plan");
    assign->setToolTip(tip);
    assign->setStatusTip(tip);
    m_actions[ID_NETWORK_ASSIGN] = assign;
    // After Refresh, before the file commands.
    QAction* save = m_actions.at(ID_NETWORK_SAVE);
    m_networkBar->insertAction(save, assign);
    m_networkBar->insertSeparator(save);
    // Icon only, so the whole bar fits the start size; its tooltip and the list's context menu
    // name it.
    if (auto* button = qobject_cast<QToolButton*>(m_networkBar->widgetForAction(assign)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_listView->addAction(assign);
    connect(assign, &QAction::triggered, this, &CMainFrame::OnAssignAddresses,
            Qt::QueuedConnection);
}

void CMainFrame::OnAssignAddresses() {
    views::AssignContext context;
    context.localAddress = LocalAddress();
    std::vector<Adapter> adapters;
    if (m_adapters)
        adapters = m_adapters();
    else
        (void)EnumerateAdapters(adapters);
    context.pcAddresses = PcAddresses(adapters);
    context.probe = [local = context.localAddress](std::uint32_t address) {
        return AnswersArpProbe(local, address);
    };
    context.runWorker = [this](const std::string& what,
                               const std::function<void(WorkerHost&)>& worker) {
        RunWorker(what, worker);
    };
    context.devicesChanged = [this](const std::vector<std::uint32_t>& ids) {
        const std::uint32_t shown = m_optionView->ShownId();
        for (const std::uint32_t id : ids) {
            if (const DeviceInfo* device = m_list.FindDevice(id))
                m_views.UpdateDeviceRow(device->RowCopy());
        }
        m_views.RebuildDeviceTree();
        if (std::find(ids.begin(), ids.end(), shown) != ids.end() &&
            m_list.FindDevice(shown) != nullptr)
            m_views.ShowDevice(shown);
        UpdateSiteNotice();
    };
    const std::vector<std::uint32_t> selected = m_listView->SelectedDeviceIds();
    views::CAssignAddressesDlg dialog(m_list, std::move(context),
                                      {selected.begin(), selected.end()}, this);
    dialog.setWindowIcon(AppIcon(IconId::App));
    dialog.exec();
}

} // namespace orvane::app

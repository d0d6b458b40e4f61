#include "app/shortcut_panes.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "app/elided_label.h"
#include "ui/item_check_access.h"

namespace orvane::app {
namespace {

constexpr int kDeviceIdRole = Qt::UserRole;

QTreeWidgetItem* RootItem(const QString& text, IconId icon) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, ThemeIcon(icon));
    item->setData(0, kDeviceIdRole, 0u);
    return item;
}

} // namespace

std::uint32_t ItemDeviceId(const QTreeWidgetItem* item) {
    return item ? item->data(0, kDeviceIdRole).toUInt() : 0;
}

CShortcutPane::CShortcutPane(const CDeviceList& list, const QString& objectName, QWidget* parent)
    : QWidget(parent), m_list(list) {
    setObjectName(objectName);
    m_caption = new ElidedLabel(this);
    m_caption->setAccessibleName(QStringLiteral("Pane caption"));
    m_caption->setObjectName(QStringLiteral("paneCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_caption->setContentsMargins(6, 4, 6, 4);
    // "Device: 537985539(120000 records)" may be wider than the pane: it ends in "..." there
    // and its tooltip shows it whole.
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setAccessibleName(QStringLiteral("Devices"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addWidget(m_tree, 1);
}

QString CShortcutPane::Caption() const {
    return m_caption->text();
}

void CShortcutPane::SetCaption(const QString& caption) {
    m_caption->SetText(caption);
}

QTreeWidgetItem* CShortcutPane::DeviceItem(const DeviceTreeItem& device) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(device.text)});
    item->setIcon(0, DeviceTypeIcon(device.deviceType));
    item->setToolTip(0, item->text(0)); // the whole text, should the pane be narrowed
    item->setData(0, kDeviceIdRole, device.deviceId);
    return item;
}

void CShortcutPane::RebuildRootTree(DeviceTreeKind kind, bool checkable) {
    // The roots keep their state; a tree built for the first time shows them open.
    const bool connectableOpen = !m_connectable || m_connectable->isExpanded();
    const bool unconnectableOpen = !m_unconnectable || m_unconnectable->isExpanded();
    m_tree->clear();
    m_model = BuildDeviceTree(m_list, kind);
    m_connectable =
        RootItem(QString::fromStdString(m_model.connectable.Text()), IconId::Connectable);
    m_unconnectable =
        RootItem(QString::fromStdString(m_model.unconnectable.Text()), IconId::Unconnectable);
    m_tree->addTopLevelItem(m_connectable);
    m_tree->addTopLevelItem(m_unconnectable);
    for (auto [root, model] : {std::pair{m_connectable, &m_model.connectable},
                               std::pair{m_unconnectable, &m_model.unconnectable}}) {
        for (const DeviceTreeItem& terminal : model->terminals) {
            QTreeWidgetItem* item = DeviceItem(terminal);
            root->addChild(item);
            for (const DeviceTreeItem& slave : terminal.slaves)
                item->addChild(DeviceItem(slave));
        }
    }
    if (checkable) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            (*it)->setCheckState(0, Qt::Unchecked);
    }
    m_connectable->setExpanded(connectableOpen);
    m_unconnectable->setExpanded(unconnectableOpen);
}

CShortcutPaneDevice::CShortcutPaneDevice(const CDeviceList& list, QWidget* parent)
    : CShortcutPane(list, QStringLiteral("CShortcutPaneDevice"), parent) {
    SetCaption(QStringLiteral("Found Devices: 0"));
    RebuildDeviceTree();
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = m_tree->selectedItems();
        if (selected.isEmpty())
            return;
        const DeviceInfo* device = m_list.FindDevice(ItemDeviceId(selected.front()));
        if (device == nullptr || device->deviceType == 8 || device->deviceType == 9)
            return;
        emit DeviceChosen(device->deviceId);
    });
}

void CShortcutPaneDevice::RebuildDeviceTree() {
    SetCaption(QStringLiteral("Found Devices: %1").arg(m_list.DeviceCount()));
    RebuildRootTree(DeviceTreeKind::Network, false);
}

CShortcutPaneLog::CShortcutPaneLog(const CDeviceList& list, QWidget* parent)
    : CShortcutPane(list, QStringLiteral("CShortcutPaneLog"), parent) {
    SetCaption(QStringLiteral("Selected: None"));
    m_archive = new QTreeWidgetItem(QStringList{QStringLiteral("Archive")});
    m_tree->addTopLevelItem(m_archive);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = m_tree->selectedItems();
        if (selected.isEmpty())
            return;
        if (selected.front() == m_archive) {
            SetCaption(QStringLiteral("Archive"));
            emit ArchiveChosen();
            return;
        }
        const std::uint32_t id = ItemDeviceId(selected.front());
        const DeviceInfo* device = m_list.FindDevice(id);
        // The system printed the ID with "%d"; IDs above 2^31 would show negative, so it is
        // printed unsigned here.
        if (device != nullptr && device->logCount > 0 && !device->logRecords.empty()) {
            SetCaption(QStringLiteral("Device: %1(%2 records)").arg(id).arg(device->logCount));
            emit LogDeviceChosen(id, true);
        } else {
            SetCaption(QStringLiteral("Device: %1(Not Read)").arg(id));
            emit LogDeviceChosen(id, false);
        }
    });
}

void CShortcutPaneLog::RebuildLogTree(const CShortcutPaneDevice& network) {
    m_tree->clear();
    for (const DeviceTreeItem& terminal : BuildLogTree(network.Model())) {
        QTreeWidgetItem* item = DeviceItem(terminal);
        m_tree->addTopLevelItem(item);
        for (const DeviceTreeItem& slave : terminal.slaves)
            item->addChild(DeviceItem(slave));
    }
    m_archive = new QTreeWidgetItem(QStringList{QStringLiteral("Archive")});
    m_tree->addTopLevelItem(m_archive);
}

bool CShortcutPaneLog::ArchiveSelected() const {
    const auto selected = m_tree->selectedItems();
    return !selected.isEmpty() && selected.front() == m_archive;
}

std::vector<std::uint32_t> CShortcutPaneLog::TreeDeviceIds() const {
    std::vector<std::uint32_t> ids;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (*it != m_archive)
            ids.push_back(ItemDeviceId(*it));
    }
    return ids;
}

CShortcutPaneTroubleshoot::CShortcutPaneTroubleshoot(const CDeviceList& list, QWidget* parent)
    : CShortcutPane(list, QStringLiteral("CShortcutPaneTroubleshoot"), parent) {
    SetCaption(QStringLiteral("Found Devices"));
    ui::ExposeItemCheckBoxes(m_tree);
    RebuildTestTree();
    connect(m_tree, &QTreeWidget::itemChanged, this, &CShortcutPaneTroubleshoot::OnItemChanged);
}

void CShortcutPaneTroubleshoot::RebuildTestTree() {
    m_updating = true;
    SetCaption(QStringLiteral("Found Devices: %1").arg(m_list.DeviceCount()));
    RebuildRootTree(DeviceTreeKind::Troubleshoot, true);
    m_updating = false;
}

void CShortcutPaneTroubleshoot::OnItemChanged(QTreeWidgetItem* item) {
    if (m_updating || (item != m_connectable && item != m_unconnectable))
        return;
    // A root's check box gives its terminals its new state; their slaves keep theirs.
    m_updating = true;
    const Qt::CheckState state = item->checkState(0);
    for (int i = 0; i < item->childCount(); ++i)
        item->child(i)->setCheckState(0, state);
    m_updating = false;
}

int CShortcutPaneTroubleshoot::CountCheckedDevices() const {
    return Selection().CountChecked();
}

DeviceSelection CShortcutPaneTroubleshoot::Selection() const {
    // The widget shows the model item for item; the check marks are the widget's.
    DeviceTree tree = m_model;
    for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* root = m_tree->topLevelItem(r);
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem* terminal = root->child(i);
            if (DeviceTreeItem* item = tree.Item(r, i))
                item->checked = terminal->checkState(0) == Qt::Checked;
            for (int j = 0; j < terminal->childCount(); ++j) {
                if (DeviceTreeItem* slave = tree.Item(r, i, j))
                    slave->checked = terminal->child(j)->checkState(0) == Qt::Checked;
            }
        }
    }
    return tree.Selection();
}

} // namespace orvane::app

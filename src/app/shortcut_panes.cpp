#include "app/shortcut_panes.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app_icons.h"
#include "core/ipv4_text.h"

namespace orvane::app {
namespace {

constexpr int kDeviceIdRole = Qt::UserRole;

QTreeWidgetItem* RootItem(const QString& text, IconId icon) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, ThemeIcon(icon));
    item->setData(0, kDeviceIdRole, 0u);
    return item;
}

// Sorts the direct children of `root` by their text, case-insensitively; one level only.
void SortChildren(QTreeWidgetItem* root) {
    QList<QTreeWidgetItem*> children = root->takeChildren();
    std::stable_sort(children.begin(), children.end(),
                     [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                         return QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive) < 0;
                     });
    root->addChildren(children);
}

} // namespace

std::uint32_t ItemDeviceId(const QTreeWidgetItem* item) {
    return item ? item->data(0, kDeviceIdRole).toUInt() : 0;
}

CShortcutPane::CShortcutPane(const CDeviceList& list, const QString& objectName, QWidget* parent)
    : QWidget(parent), m_list(list) {
    setObjectName(objectName);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("paneCaption"));
    m_caption->setAccessibleName(QStringLiteral("Pane caption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_caption->setContentsMargins(6, 4, 6, 4);
    m_caption->setWordWrap(true); // "Device: 537985539(120000 records)" is wider than the pane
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
    m_caption->setText(caption);
}

QTreeWidgetItem* CShortcutPane::DeviceItem(const QString& text, const DeviceInfo& device) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, DeviceTypeIcon(device.deviceType));
    item->setData(0, kDeviceIdRole, device.deviceId);
    return item;
}

void CShortcutPane::RebuildRootTree(bool slavesCount, bool checkable) {
    // The roots keep their state; a tree built for the first time shows them open.
    const bool connectableOpen = !m_connectable || m_connectable->isExpanded();
    const bool unconnectableOpen = !m_unconnectable || m_unconnectable->isExpanded();
    m_tree->clear();
    m_connectable = RootItem(QStringLiteral("Connectable"), IconId::Connectable);
    m_unconnectable = RootItem(QStringLiteral("Unconnectable"), IconId::Unconnectable);
    m_tree->addTopLevelItem(m_connectable);
    m_tree->addTopLevelItem(m_unconnectable);

    int connectable = 0;
    int unconnectable = 0;
    for (const DeviceSlot& slot : m_list.Slots()) {
        if (!slot.inUse)
            continue;
        const DeviceInfo& main = slot.mainInfo;
        QTreeWidgetItem* item =
            DeviceItem(QStringLiteral("%1(%2)")
                           .arg(main.deviceId)
                           .arg(QString::fromStdString(FormatIpv4(main.ipAddress))),
                       main);
        if (main.status != 0) {
            m_unconnectable->addChild(item);
            ++unconnectable;
        } else {
            m_connectable->addChild(item);
            ++connectable;
        }
        const int slaves = std::clamp(slot.slaveCount, 0, MAX_SLAVES_PER_SLOT);
        for (int i = 0; i < slaves; ++i) {
            const DeviceInfo& slave = slot.slaves[static_cast<std::size_t>(i)];
            item->addChild(DeviceItem(QString::number(slave.deviceId), slave));
            if (slavesCount && slave.deviceType != 8 && slave.deviceType != 9)
                ++connectable;
        }
    }
    m_connectable->setText(0, QStringLiteral("Connectable(%1)").arg(connectable));
    m_unconnectable->setText(0, QStringLiteral("Unconnectable(%1)").arg(unconnectable));
    SortChildren(m_connectable);
    SortChildren(m_unconnectable);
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
    RebuildRootTree(true, false);
}

CShortcutPaneLog::CShortcutPaneLog(const CDeviceList& list, QWidget* parent)
    : CShortcutPane(list, QStringLiteral("CShortcutPaneLog"), parent) {
    SetCaption(QStringLiteral("Selected: None"));
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = m_tree->selectedItems();
        if (selected.isEmpty())
            return;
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
    const QTreeWidget* source = network.Tree();
    const QTreeWidgetItem* root = nullptr;
    for (int i = 0; i < source->topLevelItemCount(); ++i) {
        if (source->topLevelItem(i)->text(0).contains(QStringLiteral("Connectable"),
                                                      Qt::CaseSensitive)) {
            root = source->topLevelItem(i);
            break;
        }
    }
    if (root == nullptr)
        return;
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem* terminal = root->child(i);
        const DeviceInfo* device = m_list.FindDevice(ItemDeviceId(terminal));
        DeviceInfo shown;
        shown.deviceId = ItemDeviceId(terminal);
        shown.deviceType = device ? device->deviceType : 0;
        auto* item = DeviceItem(terminal->text(0), shown);
        m_tree->addTopLevelItem(item);
        for (int j = 0; j < terminal->childCount(); ++j) {
            const DeviceInfo* slave = m_list.FindDevice(ItemDeviceId(terminal->child(j)));
            if (slave == nullptr || slave->deviceId < 10)
                continue;
            item->addChild(DeviceItem(terminal->child(j)->text(0), *slave));
        }
    }
}

CShortcutPaneTroubleshoot::CShortcutPaneTroubleshoot(const CDeviceList& list, QWidget* parent)
    : CShortcutPane(list, QStringLiteral("CShortcutPaneTroubleshoot"), parent) {
    SetCaption(QStringLiteral("Found Devices"));
    RebuildTestTree();
    connect(m_tree, &QTreeWidget::itemChanged, this, &CShortcutPaneTroubleshoot::OnItemChanged);
}

void CShortcutPaneTroubleshoot::RebuildTestTree() {
    m_updating = true;
    SetCaption(QStringLiteral("Found Devices: %1").arg(m_list.DeviceCount()));
    RebuildRootTree(false, true);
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
    int count = 0;
    for (const QTreeWidgetItem* root : {m_connectable, m_unconnectable}) {
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem* terminal = root->child(i);
            if (terminal->checkState(0) == Qt::Checked)
                ++count;
            for (int j = 0; j < terminal->childCount(); ++j) {
                if (terminal->child(j)->checkState(0) == Qt::Checked)
                    ++count;
            }
        }
    }
    return count;
}

DeviceSelection CShortcutPaneTroubleshoot::Selection() const {
    DeviceSelection selection;
    for (const QTreeWidgetItem* root : {m_connectable, m_unconnectable}) {
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem* item = root->child(i);
            SelectedTerminal terminal{ItemDeviceId(item), item->checkState(0) == Qt::Checked, {}};
            for (int j = 0; j < item->childCount(); ++j) {
                const QTreeWidgetItem* slave = item->child(j);
                terminal.slaves.push_back(
                    {ItemDeviceId(slave), slave->checkState(0) == Qt::Checked});
            }
            selection.terminals.push_back(std::move(terminal));
        }
    }
    return selection;
}

} // namespace orvane::app

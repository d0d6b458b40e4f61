#pragma once
// The three panes of the page selector, each the device list as a tree for its page:
//   CShortcutPaneDevice       Network: navigation; selecting a terminal shows it
//   CShortcutPaneLog          Event Log: the terminal whose log is read, saved or shown
//   CShortcutPaneTroubleshoot Troubleshooting: check boxes choosing the terminals to test
// Terminals are "ID(address)" under the roots "Connectable(n)" and "Unconnectable(n)" (a
// terminal with any status flag is unconnectable), their RS485 slaves "ID" under them, in the
// order of the device tree (registry/device_tree.h), which each pane keeps beside its widget.

#include <QWidget>
#include <cstdint>
#include <vector>

#include "registry/device_list.h"
#include "registry/device_tree.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvane::app {

class ElidedLabel;

// A caption band over a device tree.
class CShortcutPane : public QWidget {
    Q_OBJECT
public:
    CShortcutPane(const CDeviceList& list, const QString& objectName, QWidget* parent);

    QTreeWidget* Tree() const { return m_tree; }
    // The whole caption, however much of it the pane shows.
    QString Caption() const;
    ElidedLabel* CaptionLabel() const { return m_caption; }
    void SetCaption(const QString& caption);

protected:
    // A tree item for a device: its text, its type's picture and its ID as data.
    static QTreeWidgetItem* DeviceItem(const DeviceTreeItem& device);
    // Rebuilds the tree of the given kind under the two roots.
    void RebuildRootTree(DeviceTreeKind kind, bool checkable);

    const CDeviceList& m_list;
    DeviceTree m_model; // what the widget shows, item for item
    ElidedLabel* m_caption;
    QTreeWidget* m_tree;
    QTreeWidgetItem* m_connectable = nullptr;
    QTreeWidgetItem* m_unconnectable = nullptr;
};

// The device ID an item carries (0 for a root).
std::uint32_t ItemDeviceId(const QTreeWidgetItem* item);

class CShortcutPaneDevice final : public CShortcutPane {
    Q_OBJECT
public:
    CShortcutPaneDevice(const CDeviceList& list, QWidget* parent = nullptr);
    void RebuildDeviceTree();
    const DeviceTree& Model() const { return m_model; }

signals:
    // A listed device other than a slave of type 8 or 9 was selected in the tree.
    void DeviceChosen(std::uint32_t deviceId);
};

class CShortcutPaneLog final : public CShortcutPane {
    Q_OBJECT
public:
    CShortcutPaneLog(const CDeviceList& list, QWidget* parent = nullptr);
    // The connectable terminals of the Network tree, in its order, with their slaves whose
    // IDs are 10 or more.
    // Below them the "Archive" root: every terminal's collected records.
    void RebuildLogTree(const CShortcutPaneDevice& network);

    QTreeWidgetItem* ArchiveItem() const { return m_archive; }
    bool ArchiveSelected() const;
    // The IDs of the tree's terminals and slaves, in its order.
    std::vector<std::uint32_t> TreeDeviceIds() const;

signals:
    // A terminal was selected: its ID and whether its event log has been read.
    void LogDeviceChosen(std::uint32_t deviceId, bool read);
    // The Archive root was selected.
    void ArchiveChosen();

private:
    QTreeWidgetItem* m_archive = nullptr; // owned by the tree
};

class CShortcutPaneTroubleshoot final : public CShortcutPane {
    Q_OBJECT
public:
    CShortcutPaneTroubleshoot(const CDeviceList& list, QWidget* parent = nullptr);
    // Rebuilds the tree; every check mark is cleared.
    void RebuildTestTree();
    // Checked terminals and slaves under the two roots.
    [[nodiscard]] int CountCheckedDevices() const;
    // The tree's terminals and slaves with their check marks, as a run takes them.
    DeviceSelection Selection() const;

private:
    void OnItemChanged(QTreeWidgetItem* item);
    bool m_updating = false;
};

} // namespace orvane::app

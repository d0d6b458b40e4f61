/*
 * Lets the user tick target devices and options, then has a worker thread apply the source
 * device's settings to them while the dialog shows the progress. FillTree keeps the offered
 * devices in m_offered and builds the tree in the same order; accept checks the options, has
 * TakeTree match the check marks to m_offered by position, and starts ApplyWorker. Until the
 * worker is done, OK, Cancel and the close box have no effect. WorkerFinished then sets
 * m_bClosing, which opens those paths again, and accepts the dialog. Outcomes joins the thread
 * before handing out the result.
 */
#include "discovery/views/apply_others_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "discovery/views/settings_confirm.h"
#include "ui/item_check_access.h"
#include "ui/qt_text.h"
#include "ui/value_label.h"
#include "ui/warning_box.h"

namespace orvane::views {
namespace {

constexpr int kDeviceIdRole = Qt::UserRole;

// The picture callback is optional, and a null icon from it counts as no picture.
QIcon TypeIcon(const ApplyTreeIcons& icons, std::int32_t deviceType) {
    if (icons.deviceType) {
        const QIcon icon = icons.deviceType(deviceType);
        if (!icon.isNull())
            return icon;
    }
    // Every type gets a picture, also the ones no picture was drawn for.
    return QIcon::fromTheme(QStringLiteral("network-wired"));
}

QTreeWidgetItem* TreeItem(const DeviceTreeItem& item, const ApplyTreeIcons& icons) {
    auto* treeItem = new QTreeWidgetItem(QStringList{QString::fromStdString(item.text)});
    treeItem->setIcon(0, TypeIcon(icons, item.deviceType));
    treeItem->setData(0, kDeviceIdRole, item.deviceId);
    // An item view draws a check box only for an item that has a check state, so it is set even
    // though the box starts unticked.
    treeItem->setCheckState(0, Qt::Unchecked);
    return treeItem;
}

} // namespace

// The list is held by reference and must outlive the dialog, as the worker uses it too. The source
// is copied, so the values to apply stay those from when the dialog opened.
CApplyOthersDlg::CApplyOthersDlg(CDeviceList& list, const DeviceInfo& source,
                                 std::string localAddress, const ApplyTreeIcons& icons,
                                 QWidget* parent)
    : QDialog(parent), ui::WindowWorkerHost(static_cast<QWidget&>(*this)), m_list(list),
      m_source(source.RowCopy()), m_localAddress(std::move(localAddress)) {
    setObjectName(QStringLiteral("CApplyOthersDlg"));
    setWindowTitle(QString::fromStdString(ApplyCaption(m_source.deviceId)));

    m_tree = new QTreeWidget(this);
    m_tree->setAccessibleName(QStringLiteral("Devices"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setMinimumSize(300, 220);
    ui::ExposeItemCheckBoxes(m_tree);

    auto* options = new QGroupBox(QStringLiteral("Option"), this);
    m_dhcp = new QCheckBox(QStringLiteral("DHCP On"), options);
    m_server = new QCheckBox(QStringLiteral("Server Mode"), options);
    m_rs485 = new QCheckBox(QStringLiteral("RS485 Mode"), options);
    auto* optionLayout = new QVBoxLayout(options);
    optionLayout->addWidget(m_dhcp);
    optionLayout->addWidget(m_server);
    optionLayout->addWidget(m_rs485);

    // DHCP On only from a source with DHCP on; likewise a setting never read from the source
    // is not offered, since the worker would leave it out and still report success.
    const ApplyOptions offered = OfferedOptions(m_source);
    m_dhcp->setEnabled(offered.dhcp);
    m_server->setEnabled(offered.serverMode);
    m_rs485->setEnabled(offered.rs485);

    m_buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* side = new QVBoxLayout;
    side->addWidget(options);
    side->addStretch(1);
    side->addWidget(m_buttons);

    auto* top = new QHBoxLayout;
    top->addWidget(m_tree, 1);
    top->addLayout(side);

    for (int i = 0; i < 2; ++i) {
        m_lines[i] = ui::NewValueLabel(QStringLiteral("Status line %1").arg(i + 1), this);
        // Plain text keeps Qt from taking a status text with angle brackets for markup.
        m_lines[i]->setTextFormat(Qt::PlainText);
    }
    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_lines[0]);
    layout->addWidget(m_lines[1]);
    layout->addWidget(m_progress);

    FillTree(icons);
    resize(560, 380);

    // Connected after FillTree, so building the tree does not reach the handler.
    connect(m_tree, &QTreeWidget::itemChanged, this, &CApplyOthersDlg::OnItemChanged);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CApplyOthersDlg::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CApplyOthersDlg::reject);
}

CApplyOthersDlg::~CApplyOthersDlg() {
    // The worker uses members of this class, so it has to end here: by the time the base class
    // destructors run, those members are gone.
    EndWorker();
}

// The worker thread writes m_outcomes. The join orders that write before the caller's read, so the
// reference must be taken through this method.
const std::vector<ApplyOutcome>& CApplyOthersDlg::Outcomes() {
    // After Finish the worker only returns: joining it cannot wait on the GUI thread.
    JoinWorker();
    return m_outcomes;
}

QLabel* CApplyOthersDlg::StatusLabel(int line) const {
    return line >= 1 && line <= 2 ? m_lines[line - 1] : nullptr;
}

void CApplyOthersDlg::FillTree(const ApplyTreeIcons& icons) {
    // Kept as the counterpart of the tree. Rows must be added in exactly this order, and none
    // moved or removed later, because TakeTree finds the devices by position.
    m_offered = BuildApplyTree(m_list, m_source.deviceId);
    m_bUpdating = true;
    m_connectable = new QTreeWidgetItem(QStringList{QStringLiteral("Connectable")});
    m_unconnectable = new QTreeWidgetItem(QStringList{QStringLiteral("Unconnectable")});
    m_connectable->setIcon(0, icons.connectable);
    m_unconnectable->setIcon(0, icons.unconnectable);
    // The connectable group must be row 0 and the other row 1, since TakeTree passes the row
    // number on as the group index.
    m_tree->addTopLevelItem(m_connectable);
    m_tree->addTopLevelItem(m_unconnectable);
    for (auto [root, group] : {std::pair{m_connectable, &m_offered.connectable},
                               std::pair{m_unconnectable, &m_offered.unconnectable}}) {
        root->setCheckState(0, Qt::Unchecked);
        for (const DeviceTreeItem& item : group->terminals) {
            QTreeWidgetItem* device = TreeItem(item, icons);
            root->addChild(device);
            // The slaves are shown with their check boxes but never applied.
            for (const DeviceTreeItem& slave : item.slaves)
                device->addChild(TreeItem(slave, icons));
        }
        root->setExpanded(true);
    }
    m_bUpdating = false;
}

// setCheckState emits itemChanged again, so each branch sets m_bUpdating around its own changes.
// Without it, a group passing its state to its devices would have its own box recomputed after
// each one.
void CApplyOthersDlg::OnItemChanged(QTreeWidgetItem* item) {
    if (m_bUpdating)
        return;
    // A group has no parent, so the null pointer matches neither group and the code goes on to the
    // group case.
    QTreeWidgetItem* parent = item->parent();
    if (parent == m_connectable || parent == m_unconnectable) {
        // A device's box: its group's box shows whether all, some or none of the group is
        // checked.
        m_bUpdating = true;
        parent->setCheckState(0, ui::GroupCheckState(parent));
        m_bUpdating = false;
        return;
    }
    // What is left here is a slave, whose box affects no other box.
    if (item != m_connectable && item != m_unconnectable)
        return;
    // A group's check box gives its devices its new state; their slaves keep theirs.
    m_bUpdating = true;
    m_tree->setCurrentItem(item);
    // Read once before the loop, so all devices get the same state.
    const Qt::CheckState state = item->checkState(0);
    for (int i = 0; i < item->childCount(); ++i)
        item->child(i)->setCheckState(0, state);
    m_bUpdating = false;
}

DeviceSelection CApplyOthersDlg::TakeTree() const {
    // The tree shows what was offered when the dialog opened, item for item; the worker gets
    // those devices with the tree's check marks.
    DeviceTree tree = m_offered;
    // Row r, child i and grandchild j of the widget are the same device as tree.Item(r, i, j) in
    // the copy. Only check marks are taken from the widget; the IDs come from the copy.
    for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* root = m_tree->topLevelItem(r);
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem* device = root->child(i);
            // Only a full check counts; any other state leaves the device out.
            if (DeviceTreeItem* item = tree.Item(r, i))
                item->checked = device->checkState(0) == Qt::Checked;
            for (int j = 0; j < device->childCount(); ++j) {
                if (DeviceTreeItem* slave = tree.Item(r, i, j))
                    slave->checked = device->child(j)->checkState(0) == Qt::Checked;
            }
        }
    }
    return tree.Selection();
}

// Enabling leaves the option boxes alone, since which of them may be used depends on what the
// source offers.
void CApplyOthersDlg::SetChoosing(bool enabled) {
    m_tree->setEnabled(enabled);
    m_buttons->setEnabled(enabled);
    if (!enabled) {
        for (QCheckBox* box : {m_dhcp, m_server, m_rs485})
            box->setEnabled(false);
    }
}

void CApplyOthersDlg::accept() {
    // Once the worker has finished, accepting only closes the dialog and must not start a second
    // run.
    if (m_bClosing) {
        QDialog::accept();
        return;
    }
    if (Running())
        return;
    ApplyOptions options;
    // A disabled box never counts, so a setting the source does not offer cannot reach the worker.
    options.dhcp = m_dhcp->isEnabled() && m_dhcp->isChecked();
    options.serverMode = m_server->isEnabled() && m_server->isChecked();
    options.rs485 = m_rs485->isEnabled() && m_rs485->isChecked();
    if (!options.Any()) {
        ui::WarningBox(this, ui::ToQString(kNoApplyOptionMessage));
        return;
    }
    // Every target receives the same values: checked once, before anything is sent.
    if (!ConfirmSettings(this, CheckAppliedSettings(m_source, options)))
        return;
    // Comes after the last check that can refuse, so a missing option or a declined confirmation
    // leaves the dialog usable for another try.
    SetChoosing(false);
    ApplyEndpoint endpoint;
    endpoint.localAddress = m_localAddress;
    // TakeTree runs while the lambda is being made, on the GUI thread, so the worker never reads
    // widgets. The options and the endpoint are copied because accept returns while the worker is
    // still running.
    StartWorker("Apply to Others",
                [this, options, endpoint, targets = TakeTree()](WorkerHost& host) {
                    // Read once the thread has returned (Outcomes).
                    m_outcomes = ApplyWorker(host, m_list, m_source, options, targets, endpoint);
                });
}

// Escape arrives here as well as Cancel. The worker reports to this dialog and uses its members,
// so the dialog has to stay until the worker is done.
void CApplyOthersDlg::reject() {
    if (Running() && !m_bClosing)
        return;
    QDialog::reject();
}

void CApplyOthersDlg::closeEvent(QCloseEvent* event) {
    // The close box while the worker runs does nothing: the worker closes the dialog.
    if (Running() && !m_bClosing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CApplyOthersDlg::ShowCaption(const QString& caption) {
    setWindowTitle(caption);
}

void CApplyOthersDlg::ShowStatusLine(int line, const QString& text, const QColor& colour) {
    QLabel* label = StatusLabel(line);
    // A line outside 1 and 2 is dropped, and StatusShown is not emitted for it.
    if (label == nullptr)
        return;
    // Changing a copy of the label's own palette replaces the text colour and keeps the rest.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    ui::ShowValue(label, text);
    emit StatusShown(line, text);
}

void CApplyOthersDlg::ShowMarquee(bool on) {
    // A range of 0..0 is the bar's busy animation; the bar is used for nothing else.
    m_progress->setRange(0, on ? 0 : 100);
    // Once the animation ends, this leaves the bar empty at 0 of 100.
    m_progress->setValue(0);
}

void CApplyOthersDlg::WorkerFinished() {
    // Set before closing, because the thread may still be returning and reject and closeEvent
    // refuse while it runs unless this flag is set.
    m_bClosing = true;
    QDialog::accept();
}

} // namespace orvane::views

/*
 * Builds a plan of new network settings for a set of devices, shows it in a table and sends it to
 * them. Values come from a range typed into the form, applied to the terminals checked in the
 * tree, or from an imported CSV plan. Preview turns either source into m_plan, and Apply runs
 * exactly that plan once, then keeps the outcome in m_results for the table and for export. Edits
 * to the inputs go through Invalidate, which drops the plan, so Apply is enabled only while the
 * table matches the form. Checking, probing and provisioning run in workers started through
 * m_context.runWorker, while the widgets are touched outside them.
 */
#include "discovery/views/assign_addresses_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <arpa/inet.h>

#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "discovery/form_texts.h"
#include "discovery/provision_probe.h"
#include "discovery/views/ipv4_edit.h"
#include "discovery/views/settings_confirm.h"
#include "ui/file_dialogs.h"
#include "ui/item_check_access.h"
#include "ui/qt_text.h"
#include "ui/value_label.h"
#include "ui/warning_box.h"

namespace orvane::views {
namespace {

// Carries the device id both on tree items and on the plan table's Device cells. ImportPlan and
// ShowResults find their rows by it, not by the text shown.
constexpr int kDeviceIdRole = Qt::UserRole;
const QString kCsvFileFilter = QStringLiteral("CSV Files (*.csv);;All Files (*)");

// The choices of the on/off settings: the device's own value, or one for all.
const QStringList kOnOffChoices = {QStringLiteral("Keep"), QStringLiteral("Off"),
                                   QStringLiteral("On")};

// The order of the choices matters: TakeRange reads index 0 as "Keep" and stores index - 1
// otherwise, so "Off" gives 0 and "On" gives 1.
QComboBox* NewOnOffBox(const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    box->addItems(kOnOffChoices);
    return box;
}

// A box for a value that the devices keep when it is left empty.
template <typename Edit> Edit* NewKeepEdit(const QString& name, QWidget* parent) {
    auto* edit = new Edit(parent);
    edit->setAccessibleName(name);
    // The placeholder is only a hint and is not part of text(), so TakeRange sees an empty string
    // and leaves the value unset.
    edit->setPlaceholderText(QStringLiteral("keep"));
    return edit;
}

// A dotted address with all four fields, in network byte order.
std::optional<std::uint32_t> CompleteAddress(const QString& text) {
    // Empty parts are kept by split, so "10.0.0." has four fields with the last one empty and is
    // turned down by the test below, as is "10.0.1" with its three.
    const QStringList fields = text.split(QLatin1Char('.'));
    if (fields.size() != 4 || std::any_of(fields.begin(), fields.end(),
                                          [](const QString& field) { return field.isEmpty(); }))
        return std::nullopt;
    return ParseDottedFields(text);
}

// The changed fields of a device, one a line: "ip 198.18.30.1".
QString FieldLines(const DevicePlan& device, const DeviceInfo& values) {
    // Goes through device.changes only, so calling it with the current and then the target values
    // gives two texts whose lines match field for field.
    QStringList lines;
    for (const PlanField field : device.changes) {
        lines << ui::ToQString(PlanFieldName(field)) + QLatin1Char(' ') +
                     ui::ToQString(PlanFieldText(field, values));
    }
    return lines.join(QLatin1Char('\n'));
}

// Cells can be selected but not edited. The table only displays m_plan and m_results, and nothing
// is read back from it except the device id.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// A host-order copy, for comparing addresses as numbers.
std::uint32_t HostOrder(std::uint32_t netOrder) {
    return ntohl(netOrder);
}

} // namespace

// The ids in `selected` only set the initial check marks. The signals wired up while the tree and
// the form are built lead to Invalidate, which uses the table and the buttons, so none of them may
// fire before those exist further down.
CAssignAddressesDlg::CAssignAddressesDlg(CDeviceList& list, AssignContext context,
                                         const std::set<std::uint32_t>& selected, QWidget* parent)
    : QDialog(parent), m_list(list), m_context(std::move(context)) {
    setObjectName(QStringLiteral("CAssignAddressesDlg"));
    setWindowTitle(QStringLiteral("Assign Addresses"));

    auto* top = new QHBoxLayout;
    top->addWidget(NewTree(selected), 2);
    top->addWidget(NewValues(), 3);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("planTable"));
    m_table->setAccessibleName(QStringLiteral("Plan"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("Current"),
                                        QStringLiteral("New"), QStringLiteral("Result")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumHeight(140);
    auto* tableLabel = new QLabel(QStringLiteral("P&lan:"), this);
    tableLabel->setBuddy(m_table);

    m_preview = new QPushButton(QStringLiteral("&Preview"), this);
    m_export = new QPushButton(QStringLiteral("E&xport results..."), this);
    auto* buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    m_close = buttons->addButton(QDialogButtonBox::Close);
    buttons->addButton(m_preview, QDialogButtonBox::ActionRole);
    buttons->addButton(m_export, QDialogButtonBox::ActionRole);
    // In a QDialog an auto-default button becomes the default when it gets the focus. Turning that
    // off leaves the choice of what Enter does to UpdateButtons alone.
    for (QPushButton* button : {m_preview, m_export, m_apply, m_close})
        button->setAutoDefault(false);
    m_preview->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tableLabel);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);

    connect(m_preview, &QPushButton::clicked, this, [this] { (void)Preview(); });
    connect(m_apply, &QPushButton::clicked, this, &CAssignAddressesDlg::Apply);
    connect(m_export, &QPushButton::clicked, this, &CAssignAddressesDlg::OnExport);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // With no plan and no results yet, this starts the dialog with Apply and Export disabled and
    // Preview as the default button.
    UpdateButtons();
    resize(sizeHint().expandedTo(QSize(760, 560)));
}

// Keeps the offered devices in m_offered and builds the widget from it position by position:
// connectable group first, then unconnectable, terminals in their order. CheckedIds depends on the
// two staying aligned, so the tree must not be sorted or filtered on its own.
QWidget* CAssignAddressesDlg::NewTree(const std::set<std::uint32_t>& selected) {
    // Terminals only: an RS485 slave has no address of its own.
    m_offered = BuildDeviceTree(m_list, DeviceTreeKind::Network,
                                [](const DeviceInfo&, bool isSlave) { return !isSlave; });
    (void)m_offered.CheckTerminals(selected);

    auto* box = new QGroupBox(QStringLiteral("Devices"), this);
    m_tree = new QTreeWidget(box);
    m_tree->setAccessibleName(QStringLiteral("Devices"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setMinimumWidth(220);
    ui::ExposeItemCheckBoxes(m_tree);
    m_bUpdating = true;
    for (const DeviceTreeRoot* group : {&m_offered.connectable, &m_offered.unconnectable}) {
        auto* root = new QTreeWidgetItem(QStringList{QString::fromLatin1(group->name)});
        m_tree->addTopLevelItem(root);
        for (const DeviceTreeItem& terminal : group->terminals) {
            auto* item = new QTreeWidgetItem(QStringList{ui::ToQString(terminal.text)});
            item->setData(0, kDeviceIdRole, terminal.deviceId);
            item->setCheckState(0, terminal.checked ? Qt::Checked : Qt::Unchecked);
            root->addChild(item);
        }
        // The group's state is worked out from its children, so it can be set only after all of
        // them have been added.
        root->setCheckState(0, ui::GroupCheckState(root));
        root->setExpanded(true);
    }
    m_bUpdating = false;
    // Connected after the fill because OnItemChanged reads m_fromRange, which does not exist until
    // NewValues has run.
    connect(m_tree, &QTreeWidget::itemChanged, this, &CAssignAddressesDlg::OnItemChanged);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(m_tree);
    return box;
}

QWidget* CAssignAddressesDlg::NewValues() {
    auto* box = new QGroupBox(QStringLiteral("New settings"), this);

    m_fromRange = new QRadioButton(QStringLiteral("From a &range, in the tree's order"), box);
    // Checked before its toggled signal is connected below. Otherwise Invalidate would run while
    // the table is still to be created.
    m_fromRange->setChecked(true);
    m_start = new Ipv4Edit(box);
    m_start->setAccessibleName(QStringLiteral("Start address"));
    m_mask = NewKeepEdit<Ipv4Edit>(QStringLiteral("Subnet mask"), box);
    m_gateway = NewKeepEdit<Ipv4Edit>(QStringLiteral("Gateway"), box);
    m_port = NewKeepEdit<QLineEdit>(QStringLiteral("Port"), box);
    m_dhcp = NewOnOffBox(QStringLiteral("DHCP"), box);
    m_server = NewOnOffBox(QStringLiteral("Server mode"), box);
    m_serverIp = NewKeepEdit<Ipv4Edit>(QStringLiteral("Server address"), box);
    m_serverPort = NewKeepEdit<QLineEdit>(QStringLiteral("Server port"), box);
    m_rs485 = new QComboBox(box);
    m_rs485->setAccessibleName(QStringLiteral("RS485 mode"));
    // "Keep" takes index 0, so a mode's index in the box is one more than its index in
    // kRs485ModeNames. TakeRange subtracts that one again.
    m_rs485->addItem(QStringLiteral("Keep"));
    for (const std::string_view name : kRs485ModeNames)
        m_rs485->addItem(ui::ToQString(name));

    // Two columns of labelled boxes; each label is its box's buddy, for Alt and a reader.
    auto* addresses = new QFormLayout;
    auto* others = new QFormLayout;
    const auto addRow = [](QFormLayout* form, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, field->parentWidget());
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(addresses, QStringLiteral("S&tart address:"), m_start);
    addRow(addresses, QStringLiteral("Subnet &mask:"), m_mask);
    addRow(addresses, QStringLiteral("&Gateway:"), m_gateway);
    addRow(addresses, QStringLiteral("P&ort:"), m_port);
    addRow(others, QStringLiteral("&DHCP:"), m_dhcp);
    addRow(others, QStringLiteral("Ser&ver mode:"), m_server);
    addRow(others, QStringLiteral("Server addr&ess:"), m_serverIp);
    addRow(others, QStringLiteral("&Server port:"), m_serverPort);
    addRow(others, QStringLiteral("RS&485 mode:"), m_rs485);
    for (QFormLayout* form : {addresses, others})
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(20, 0, 0, 0); // under their radio button
    columns->addLayout(addresses);
    columns->addSpacing(12);
    columns->addLayout(others);

    m_fromPlan = new QRadioButton(QStringLiteral("From a plan &file"), box);
    m_planFile = ui::NewValueLabel(QStringLiteral("Plan file"), box);
    // Plain text shows a file name as it is, even if it contains characters that Qt would
    // otherwise read as rich text.
    m_planFile->setTextFormat(Qt::PlainText);
    ui::ShowValue(m_planFile, QStringLiteral("none"));
    m_import = new QPushButton(QStringLiteral("&Import plan..."), box);
    m_import->setAutoDefault(false);
    auto* planRow = new QHBoxLayout;
    planRow->setContentsMargins(20, 0, 0, 0);
    planRow->addWidget(m_planFile, 1);
    planRow->addWidget(m_import);

    auto* layout = new QVBoxLayout(box);
    layout->addWidget(m_fromRange);
    layout->addLayout(columns);
    layout->addWidget(m_fromPlan);
    layout->addLayout(planRow);
    layout->addStretch(1);

    // Whatever changes, the plan shown is no longer the one Apply would run.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(m_start), static_cast<QLineEdit*>(m_mask),
                            static_cast<QLineEdit*>(m_gateway), m_port,
                            static_cast<QLineEdit*>(m_serverIp), m_serverPort})
        connect(edit, &QLineEdit::textEdited, this, &CAssignAddressesDlg::Invalidate);
    // Connected after the boxes were filled, as adding the first item to an empty combo box
    // changes its current index and would emit this signal.
    for (QComboBox* combo : {m_dhcp, m_server, m_rs485})
        connect(combo, &QComboBox::currentIndexChanged, this, &CAssignAddressesDlg::Invalidate);
    // One of the two radio buttons is enough to watch. They are exclusive siblings in the same
    // box, so choosing the plan file always unchecks this one, and the reverse.
    connect(m_fromRange, &QRadioButton::toggled, this, &CAssignAddressesDlg::Invalidate);
    // A plan file names its devices and their values itself.
    connect(m_fromRange, &QRadioButton::toggled, this, [this](bool range) {
        // The import button is not in this list and stays usable in both modes, since a successful
        // import is itself a way to switch to the plan file.
        for (QWidget* field :
             std::initializer_list<QWidget*>{m_tree, m_start, m_mask, m_gateway, m_port, m_dhcp,
                                             m_server, m_serverIp, m_serverPort, m_rs485})
            field->setEnabled(range);
    });
    connect(m_import, &QPushButton::clicked, this, &CAssignAddressesDlg::OnImport);
    return box;
}

// Keeps a group's box and its terminals' boxes in step, in both directions.
void CAssignAddressesDlg::OnItemChanged(QTreeWidgetItem* item) {
    // The setCheckState calls below emit itemChanged again. Without this guard, checking one
    // terminal would update its group, which would then push its state back down to every terminal
    // in it.
    if (m_bUpdating)
        return;
    m_bUpdating = true;
    if (QTreeWidgetItem* group = item->parent()) {
        group->setCheckState(0, ui::GroupCheckState(group));
    } else {
        // A group's box gives its terminals its new state.
        const Qt::CheckState state = item->checkState(0);
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(0, state);
    }
    m_bUpdating = false;
    // In plan file mode the check marks only illustrate the imported entries and play no part in
    // the plan, so they do not invalidate it.
    if (m_fromRange->isChecked())
        Invalidate();
}

std::vector<std::uint32_t> CAssignAddressesDlg::CheckedIds() const {
    // Works on a copy, so m_offered keeps the check marks it was built with and the widget remains
    // the one place where the present ones live.
    DeviceTree tree = m_offered;
    for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* root = m_tree->topLevelItem(r);
        for (int i = 0; i < root->childCount(); ++i) {
            if (DeviceTreeItem* item = tree.Item(r, i))
                item->checked = root->child(i)->checkState(0) == Qt::Checked;
        }
    }
    // The group boxes are not consulted: the terminals' own marks decide, and a partly checked
    // group needs no special case.
    return tree.Selection().CheckedTerminals();
}

// Fills `range` from the form, or warns, puts the focus on the box at fault and returns false. On
// false `range` may be partly filled and must be dropped, as Preview does.
bool CAssignAddressesDlg::TakeRange(PlanRange& range) {
    range.ids = CheckedIds();
    if (range.ids.empty()) {
        ui::WarningBox(this, QStringLiteral("Please select the devices to give addresses to."));
        m_tree->setFocus();
        return false;
    }
    // An address box holds a whole address or, where the devices may keep theirs, nothing.
    const auto address = [this](Ipv4Edit* edit, bool required, std::optional<std::uint32_t>& to) {
        const QString text = edit->text().trimmed();
        // An empty optional box leaves `to` without a value, which is how "keep" is passed on. The
        // start address is required, so for it an empty box falls through to the warning.
        if (text.isEmpty() && !required)
            return true;
        to = CompleteAddress(text);
        if (to)
            return true;
        ui::WarningBox(this, QStringLiteral("Please enter a complete address: %1")
                                 .arg(edit->accessibleName().toLower()));
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    const auto number = [this](QLineEdit* edit, std::optional<std::int32_t>& to) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            return true;
        bool ok = false;
        // `to` is assigned even when the conversion fails, which does no harm because the false
        // returned below makes the caller give up the whole range. Only the form of the number is
        // tested here, not its limits.
        to = text.toInt(&ok);
        if (ok)
            return true;
        ui::WarningBox(this, QStringLiteral("Please enter an integer."));
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    std::optional<std::uint32_t> first;
    PlanValues& values = range.common;
    // The chain stops at the first bad box, so the user gets one warning at a time, with the focus
    // on the box it is about.
    if (!address(m_start, true, first) || !address(m_mask, false, values.mask) ||
        !address(m_gateway, false, values.gateway) || !number(m_port, values.port) ||
        !address(m_serverIp, false, values.serverIp) || !number(m_serverPort, values.serverPort))
        return false;
    // The dereference holds because m_start was read as required: getting here means its address
    // was complete.
    range.first = *first;
    // Index 0 is "Keep" and leaves the value unset. Any other choice is stored one lower, for
    // example "On" at index 2 becomes 1.
    if (m_dhcp->currentIndex() > 0)
        values.dhcp = m_dhcp->currentIndex() - 1;
    if (m_server->currentIndex() > 0)
        values.server = m_server->currentIndex() - 1;
    if (m_rs485->currentIndex() > 0)
        values.rs485 = m_rs485->currentIndex() - 1;
    return true;
}

// Takes over a plan file only when it could be read and ConfirmSettings accepted its refusals. Up
// to that point no member is changed, so a failed or declined import leaves the earlier entries
// and the chosen mode as they were.
bool CAssignAddressesDlg::ImportPlan(const QString& path) {
    ParsedPlan parsed;
    const int rc = LoadPlanCsv(path.toStdString(), parsed);
    if (rc != 0) {
        ui::WarningBox(this, QString::fromStdString(FormatText("Cannot open the file: %d", rc)));
        return false;
    }
    SettingsCheck refused;
    refused.refusals = parsed.refusals;
    if (!ConfirmSettings(this, refused))
        return false;
    m_planEntries = std::move(parsed.entries);
    ui::ShowValue(m_planFile, QFileInfo(path).fileName());
    m_planFile->setToolTip(path);
    // Unchecks m_fromRange when it was on, and its toggled handlers then disable the tree and the
    // value boxes.
    m_fromPlan->setChecked(true);
    // The tree shows the plan's terminals checked.
    m_bUpdating = true;
    std::set<std::uint32_t> ids;
    // A set, so a device named in several entries counts once. Ids that have no terminal in the
    // tree simply match no item below.
    for (const PlanEntry& entry : m_planEntries)
        ids.insert(entry.deviceId);
    for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* root = m_tree->topLevelItem(r);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* item = root->child(i);
            // Terminals missing from the plan are unchecked, so the user's earlier marks are
            // replaced. They are not brought back when the range mode is chosen again.
            item->setCheckState(0, ids.count(item->data(0, kDeviceIdRole).toUInt()) != 0
                                       ? Qt::Checked
                                       : Qt::Unchecked);
        }
        root->setCheckState(0, ui::GroupCheckState(root));
    }
    m_bUpdating = false;
    // Needed even after setChecked above: importing a second file while the plan mode is already
    // on toggles nothing, and the table would still show the first file's plan.
    Invalidate();
    return true;
}

void CAssignAddressesDlg::OnImport() {
    const QString path = ui::ChooseFileToOpen(this, QStringLiteral("Import plan"), kCsvFileFilter,
                                              QStringLiteral("csv"));
    if (!path.isEmpty())
        (void)ImportPlan(path);
}

bool CAssignAddressesDlg::Preview() {
    // Dropping the old plan first means that every early return below leaves an empty table and
    // Apply disabled. ShowPlan also relies on it, because it only appends rows.
    Invalidate();
    const bool fromPlan = m_fromPlan->isChecked();
    PlanRange range;
    if (fromPlan && m_planEntries.empty()) {
        ui::WarningBox(this, QStringLiteral("Please import a plan file first."));
        m_import->setFocus();
        return false;
    }
    if (!fromPlan && !TakeRange(range))
        return false;
    // The probes wait on the segment: behind the progress dialog.
    RangeFill fill;
    PlanCheck plan;
    // The worker fills `fill` and `plan` through references to this function's locals, and both
    // are read right after the call. This works only if runWorker returns after the worker has
    // finished.
    m_context.runWorker("Assign Addresses", [&](WorkerHost& host) {
        host.SetCaption("Assign Addresses");
        // Nothing in this worker asks for StopRequested, so a Stop button would have no effect.
        host.EnableStop(false);
        host.SetStatusLine1("Checking the plan.");
        host.SetMarquee(true);
        // A file already names its addresses, so they are checked first and the checked plan is
        // then probed. A range has yet to choose its addresses, so FillRange gets the probe itself
        // and the entries it produces are checked afterwards.
        if (fromPlan) {
            plan = CheckPlan(m_planEntries, m_list, m_context.pcAddresses);
            ProbePlanAddresses(m_context.probe, plan);
        } else {
            fill = FillRange(range, m_list, m_context.pcAddresses, m_context.probe);
            plan = CheckPlan(fill.entries, m_list, m_context.pcAddresses);
        }
        host.Finish();
    });
    SettingsCheck refused;
    // For a plan file `fill` was never touched, so only the refusals of the check are listed.
    refused.refusals = fill.refusals;
    refused.refusals.insert(refused.refusals.end(), plan.refusals.begin(), plan.refusals.end());
    if (!ConfirmSettings(this, refused))
        return false;
    // ShowPlan reads m_plan and UpdateButtons reads both m_plan and m_bPlanReady, so they must be
    // set in this order. The plan's warnings are held back until Apply.
    m_plan = std::move(plan);
    ShowPlan(fill.skipped);
    m_bPlanReady = true;
    UpdateButtons();
    return true;
}

// Writes one row per device of m_plan, in plan order, and slips the skipped addresses in between.
// For a plan file `skipped` is empty and no such rows appear.
void CAssignAddressesDlg::ShowPlan(const std::vector<std::uint32_t>& skipped) {
    std::vector<std::uint32_t> taken = skipped;
    std::sort(taken.begin(), taken.end(),
              [](std::uint32_t a, std::uint32_t b) { return HostOrder(a) < HostOrder(b); });
    auto next = taken.begin();
    const auto addRow = [this](const QString& device, const QString& current, const QString& now,
                               const QString& result) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, ColumnDevice, Cell(device));
        m_table->setItem(row, ColumnCurrent, Cell(current));
        m_table->setItem(row, ColumnNew, Cell(now));
        m_table->setItem(row, ColumnResult, Cell(result));
        return row;
    };
    // A taken address is marked where it would have come in the range's order.
    const auto addTaken = [&](std::uint32_t below, bool all) {
        // `next` moves on across calls, so each taken address is shown once. With devices at .11
        // and .13 and .12 taken, the call for .11 adds nothing, the one for .13 first adds the .12
        // row, and the table reads .11, .12, .13.
        for (; next != taken.end() && (all || HostOrder(*next) < below); ++next) {
            const int row = addRow(QStringLiteral("(taken)"), QString(),
                                   ui::ToQString(FormatIpv4(*next)), QStringLiteral("skipped"));
            for (int column = 0; column < ColumnCount; ++column) {
                QTableWidgetItem* cell = m_table->item(row, column);
                QFont font = cell->font();
                font.setItalic(true);
                cell->setFont(font);
                cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            }
        }
    };
    for (const DevicePlan& device : m_plan.devices) {
        if (device.values.ip)
            addTaken(HostOrder(*device.values.ip), false);
        const QString now = device.Unchanged()
                                ? ui::ToQString(ProvisionStateText(ProvisionState::Unchanged))
                                : FieldLines(device, device.target);
        const int row = addRow(QString::number(device.deviceId), FieldLines(device, device.current),
                               now, QString());
        // Only device rows get an id. The "(taken)" rows stay without one, and ShowResults uses
        // that to pass over them.
        m_table->item(row, ColumnDevice)->setData(kDeviceIdRole, device.deviceId);
    }
    // Adds the taken addresses that lie above the last device's address. With `all` set, the 0 is
    // not looked at.
    addTaken(0, true);
    // A device has one line of text per changed field, so the row heights have to follow the
    // contents.
    m_table->resizeRowsToContents();
}

// Sends the previewed plan to the devices, updates the device list from the results and shows
// them. Declining the warnings returns with the plan still ready, so Apply can be pressed again.
void CAssignAddressesDlg::Apply() {
    if (!m_bPlanReady)
        return;
    SettingsCheck warned;
    warned.warnings = m_plan.warnings;
    if (!ConfirmSettings(this, warned))
        return;
    // The worker reads this copy and writes only to locals. m_plan and m_results are not touched
    // until runWorker has returned.
    const std::vector<DevicePlan> devices = m_plan.devices;
    ProvisionEndpoint endpoint;
    endpoint.localAddress = m_context.localAddress;
    std::vector<ProvisionResult> results;
    m_context.runWorker("Assign Addresses", [&devices, &endpoint, &results](WorkerHost& host) {
        host.SetCaption("Assign Addresses");
        // The progress range is 16 bits wide, so the count is capped before the cast: 70000
        // devices give 65535 instead of wrapping round to 4464.
        host.SetProgressRange(
            static_cast<std::uint16_t>(std::min<std::size_t>(devices.size(), 0xFFFF)));
        host.EnableStop(true);
        int done = 0; // the progress calls come one at a time
        ProvisionProgress progress;
        progress.started = [&](std::uint32_t id) { host.SetStatusLine1(ProvisionStartedLine(id)); };
        progress.finished = [&](const ProvisionResult& result) {
            // These two states are shown in red here and in ShowResults, so a change to what
            // counts as a failure has to be made in both places.
            const bool failed = result.state == ProvisionState::Refused ||
                                result.state == ProvisionState::NotVerified;
            host.SetStatusLine3(
                FormatText("%u: %s", result.deviceId, ProvisionResultText(result).c_str()),
                failed ? kColourRed : kColourBlack);
            host.SetProgressPosition(++done);
        };
        // Stop is passed on as a function that RunProvision can ask while it runs. `results` is
        // filled before Finish ends the worker.
        results = RunProvision(
            devices, endpoint, kDefaultProvisionJobs, [&host] { return host.StopRequested(); },
            progress);
        host.Finish();
    });
    m_results = std::move(results);
    m_bPlanReady = false; // run again only after a new preview
    // The list is updated first, so whoever devicesChanged notifies finds the new values in it.
    // The ids passed on are those of all results, failed ones included.
    if (ApplyProvisionResults(m_list, m_results) && m_context.devicesChanged) {
        std::vector<std::uint32_t> ids;
        for (const ProvisionResult& result : m_results)
            ids.push_back(result.deviceId);
        m_context.devicesChanged(ids);
    }
    // The table is filled in, not cleared through Invalidate, so the user sees each outcome beside
    // the plan it belongs to.
    ShowResults();
    UpdateButtons();
    // A device that took its settings but was not read back is a warning of its own.
    QStringList unverified;
    for (const ProvisionResult& result : m_results) {
        if (result.state == ProvisionState::NotVerified)
            unverified << ui::ToQString(NotVerifiedText(result.deviceId));
    }
    // Shown last, as one box for all such devices, when the table behind it already has the
    // results.
    if (!unverified.isEmpty())
        ui::WarningBox(this, unverified.join(QLatin1Char('\n')));
}

// Matches rows to results by device id, so the order in which the results arrived does not matter.
// A device without a result keeps its empty Result cell.
void CAssignAddressesDlg::ShowResults() {
    const QColor failed = ui::ToQColor(kColourRed);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QVariant id = m_table->item(row, ColumnDevice)->data(kDeviceIdRole);
        if (!id.isValid())
            continue;
        const auto found =
            std::find_if(m_results.begin(), m_results.end(), [&](const ProvisionResult& result) {
                return result.deviceId == id.toUInt();
            });
        if (found == m_results.end())
            continue;
        QTableWidgetItem* cell = m_table->item(row, ColumnResult);
        cell->setText(ui::ToQString(ProvisionResultText(*found)));
        cell->setToolTip(cell->text());
        if (found->state == ProvisionState::Refused || found->state == ProvisionState::NotVerified)
            cell->setForeground(failed);
    }
}

// Writes the results of the last Apply, whatever the form shows now, and returns 0 on success or
// the error code that OnExport reports.
int CAssignAddressesDlg::ExportResults(const QString& path) {
    return SaveProvisionReport(m_results, path.toStdString());
}

void CAssignAddressesDlg::OnExport() {
    const QString path = ui::ChooseFileToSave(this, QStringLiteral("Export results"),
                                              kCsvFileFilter, QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    const int rc = ExportResults(path);
    if (rc != 0)
        ui::WarningBox(this, QStringLiteral("Cannot save the CSV file: %1").arg(rc));
}

// Forgets the plan and empties the table, but leaves m_results alone, so the last run can still be
// exported after the form has been changed.
void CAssignAddressesDlg::Invalidate() {
    m_bPlanReady = false;
    m_plan = {};
    m_table->setRowCount(0);
    UpdateButtons();
}

void CAssignAddressesDlg::UpdateButtons() {
    // A plan in which every device is unchanged is shown but cannot be applied. An empty plan also
    // gives false here.
    const bool changes = std::any_of(m_plan.devices.begin(), m_plan.devices.end(),
                                     [](const DevicePlan& device) { return !device.Unchanged(); });
    m_apply->setEnabled(m_bPlanReady && changes);
    m_export->setEnabled(!m_results.empty());
    // Enter previews until there is a plan to apply.
    m_apply->setDefault(m_apply->isEnabled());
    // Exactly one of the two is the default at any time. After a run Apply is disabled again, so
    // Enter goes back to Preview.
    m_preview->setDefault(!m_apply->isEnabled());
}

} // namespace orvane::views

/*
 * Shows one device's network settings in a form, reads the user's changes back and hands them out
 * as signals. ShowDevice looks the record up in the list and fills the boxes; Apply gathers them
 * with TakeEdit and emits ApplyRequested, so nothing here writes to the record. m_nShownId ties
 * the form to its device and is looked up afresh before settings are sent, as the list may have
 * changed meanwhile. m_edited is raised by the user's own input and lowered when the form is
 * filled or cleared.
 */
#include "discovery/views/network_option_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "discovery/form_texts.h"
#include "discovery/views/ipv4_edit.h"
#include "registry/device_info.h"
#include "ui/value_label.h"
#include "ui/warning_box.h"

namespace orvane::views {
namespace {

// The box has no validator, so any text can be typed; TakeInteger turns down what is not a number
// when Apply is pressed.
QLineEdit* PortBox(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(name);
    edit->setFixedWidth(60);
    return edit;
}

// A label and its box on one line.
QHBoxLayout* LabelledBox(const QString& label, QWidget* box, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(box);
    row->addWidget(caption);
    row->addWidget(box);
    return row;
}

Ipv4Edit* AddressBox(const QString& name, QWidget* parent) {
    auto* edit = new Ipv4Edit(parent);
    edit->setAccessibleName(name);
    edit->setFixedWidth(116);
    return edit;
}

// The integer in a port box; false when the text is not one.
bool TakeInteger(const QLineEdit* edit, std::int32_t& value) {
    // Blanks around the number are dropped, so " 80 " reads as 80. Empty text, other characters or
    // a number too large for an int fail, and `value` then keeps what it had.
    bool ok = false;
    const int parsed = edit->text().trimmed().toInt(&ok);
    if (ok)
        value = parsed;
    return ok;
}

} // namespace

// The list is kept by reference and read on each ShowDevice and Apply, so it must outlive this
// view.
CNetworkOptionView::CNetworkOptionView(const CDeviceList& list, QWidget* parent)
    : QWidget(parent), m_list(list) {
    setObjectName(QStringLiteral("CNetworkOptionView"));
    setAccessibleName(QStringLiteral("Network settings"));

    // "IP " is the group's caption as the system has always written it, trailing blank
    // included.
    auto* ipGroup = new QGroupBox(QStringLiteral("IP "), this);
    m_dhcp = new QCheckBox(QStringLiteral("DHCP"), ipGroup);
    m_port = PortBox(QStringLiteral("Port No"), ipGroup);
    m_ip = AddressBox(QStringLiteral("IP"), ipGroup);
    m_subnet = AddressBox(QStringLiteral("Subnet"), ipGroup);
    m_gateway = AddressBox(QStringLiteral("Gateway"), ipGroup);
    auto* ipLayout = new QGridLayout(ipGroup);
    ipLayout->addWidget(m_dhcp, 0, 0);
    ipLayout->addLayout(LabelledBox(QStringLiteral("Port No"), m_port, ipGroup), 0, 1);
    ipLayout->addWidget(new QLabel(QStringLiteral("IP"), ipGroup), 1, 0);
    ipLayout->addWidget(m_ip, 1, 1);
    ipLayout->addWidget(new QLabel(QStringLiteral("Subnet"), ipGroup), 2, 0);
    ipLayout->addWidget(m_subnet, 2, 1);
    ipLayout->addWidget(new QLabel(QStringLiteral("Gateway"), ipGroup), 3, 0);
    ipLayout->addWidget(m_gateway, 3, 1);

    auto* serverGroup = new QGroupBox(QStringLiteral("Server"), this);
    m_useServer = new QCheckBox(QStringLiteral("Use Server"), serverGroup);
    m_serverPort = PortBox(QStringLiteral("Server Port No"), serverGroup);
    m_serverIp = AddressBox(QStringLiteral("Server IP"), serverGroup);
    m_timeSync = new QCheckBox(QStringLiteral("Time Sync with Server"), serverGroup);
    m_mac = ui::NewValueLabel(QStringLiteral("MAC"), serverGroup);
    m_mac->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* serverLayout = new QGridLayout(serverGroup);
    serverLayout->addWidget(m_useServer, 0, 0);
    serverLayout->addLayout(LabelledBox(QStringLiteral("Port No"), m_serverPort, serverGroup), 0,
                            1);
    serverLayout->addWidget(new QLabel(QStringLiteral("Server IP"), serverGroup), 1, 0);
    serverLayout->addWidget(m_serverIp, 1, 1);
    serverLayout->addWidget(m_timeSync, 2, 0, 1, 2);
    serverLayout->addWidget(new QLabel(QStringLiteral("MAC"), serverGroup), 3, 0);
    serverLayout->addWidget(m_mac, 3, 1);

    for (QGridLayout* grid : {ipLayout, serverLayout}) {
        grid->setContentsMargins(8, 4, 8, 6);
        grid->setVerticalSpacing(3);
        grid->setHorizontalSpacing(6);
    }

    auto* rs485Group = new QGroupBox(QStringLiteral("RS485"), this);
    m_rs485 = new QComboBox(rs485Group);
    m_rs485->setAccessibleName(QStringLiteral("Mode"));
    // Items go in the order of kRs485ModeNames, so an item's index is the mode number that
    // ShowDevice selects and TakeEdit reads back.
    for (const auto name : kRs485ModeNames)
        m_rs485->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    auto* rs485Layout = new QVBoxLayout(rs485Group);
    rs485Layout->setContentsMargins(8, 4, 8, 6);
    rs485Layout->setSpacing(3);
    auto* modeLabel = new QLabel(QStringLiteral("Mode"), rs485Group);
    modeLabel->setBuddy(m_rs485);
    rs485Layout->addWidget(modeLabel);
    rs485Layout->addWidget(m_rs485);
    rs485Layout->addStretch();

    m_id = ui::NewValueLabel(QStringLiteral("Device ID"), this);
    QFont idFont = m_id->font();
    idFont.setBold(true);
    m_id->setFont(idFont);
    m_id->setAlignment(Qt::AlignCenter);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_applyOthers = new QPushButton(QStringLiteral("Apply to Others"), this);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(3);
    buttons->addWidget(m_id);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_applyOthers);
    buttons->addWidget(m_refresh);
    buttons->addStretch();

    // The IP and Server groups side by side; at the right the RS485 group over the device and
    // its buttons, so the form fits the window's start size beside a selector wide enough for
    // whole device items.
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    right->addWidget(rs485Group);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(ipGroup, 0, Qt::AlignTop);
    layout->addWidget(serverGroup, 0, Qt::AlignTop);
    layout->addLayout(right);
    layout->addStretch(1);

    connect(m_apply, &QPushButton::clicked, this, &CNetworkOptionView::OnApply);
    // The ID is read when the button is clicked, not when the connection is made. It goes out
    // without a lookup, and it is 0 after ShowDevice was given an unknown device, so receivers
    // must cope with that.
    connect(m_refresh, &QPushButton::clicked, this, [this] { emit RefreshRequested(m_nShownId); });
    connect(m_applyOthers, &QPushButton::clicked, this, &CNetworkOptionView::OnApplyToOthers);
    connect(m_dhcp, &QCheckBox::clicked, this, &CNetworkOptionView::OnDhcpClicked);
    connect(m_useServer, &QCheckBox::clicked, this, &CNetworkOptionView::OnUseServerClicked);
    WatchEdits();

    // Runs last, once every control it touches exists, and leaves the form empty with m_edited
    // false.
    ClearForm();
}

// These signals come from the user's input only: textEdited, clicked and activated stay silent
// when ShowDevice or ClearForm call setText, setChecked or setCurrentIndex. With textChanged,
// toggled or currentIndexChanged, merely showing a device would count as an edit.
void CNetworkOptionView::WatchEdits() {
    const auto edited = [this] { m_edited = true; };
    for (QLineEdit* edit : std::initializer_list<QLineEdit*>{m_port, m_serverPort, m_ip, m_subnet,
                                                             m_gateway, m_serverIp})
        connect(edit, &QLineEdit::textEdited, this, edited);
    for (QCheckBox* box : {m_dhcp, m_useServer})
        connect(box, &QCheckBox::clicked, this, edited);
    connect(m_rs485, &QComboBox::activated, this, edited);
}

// Called at the end of the methods that change what is enabled, so that these two controls stay
// off whatever was switched on before. New code that enables controls in bulk should end with it
// too.
void CNetworkOptionView::DisableUnavailable() {
    m_applyOthers->setEnabled(false);
    m_timeSync->setEnabled(false);
}

void CNetworkOptionView::SetAddressesEnabled(bool enabled) {
    m_ip->setEnabled(enabled);
    m_subnet->setEnabled(enabled);
    m_gateway->setEnabled(enabled);
}

// Empties and disables the form but leaves m_nShownId alone, so a device whose settings could not
// be read stays the target of Refresh, the one button left enabled. Callers that want an ID shown
// must set it afterwards, since the label is blanked here.
void CNetworkOptionView::ClearForm() {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_apply, m_applyOthers, m_port, m_serverPort, m_dhcp, m_useServer, m_timeSync, m_rs485,
             m_ip, m_subnet, m_gateway, m_serverIp})
        control->setEnabled(false);
    m_dhcp->setChecked(false);
    m_port->setText(QStringLiteral("0"));
    m_useServer->setChecked(false);
    m_serverPort->setText(QStringLiteral("0"));
    m_timeSync->setChecked(false);
    m_timeSyncValue = 0;
    m_rs485->setCurrentIndex(0);
    for (Ipv4Edit* edit : {m_ip, m_subnet, m_gateway, m_serverIp})
        edit->clear();
    ui::ShowValue(m_mac, {});
    ui::ShowValue(m_id, {});
    m_refresh->setEnabled(true);
    m_edited = false;
    DisableUnavailable();
}

void CNetworkOptionView::ShowDevice(std::uint32_t deviceId) {
    const DeviceInfo* device = m_list.FindDevice(deviceId);
    if (device == nullptr) {
        // For an unknown device only the ID is dropped; the boxes keep their contents and their
        // enabled state. OnApply looks the ID up again before it emits anything.
        m_nShownId = 0;
        ui::ShowValue(m_id, {});
        DisableUnavailable();
        return;
    }
    m_nShownId = deviceId;
    const QString idText = QString::number(deviceId);
    if ((device->status & DEVICE_CANNOT_READ_CONFIG) != 0) {
        // The record's settings cannot be relied on here, so none are shown and Apply stays
        // disabled. The ID is written after ClearForm, which would otherwise wipe it.
        ClearForm();
        ui::ShowValue(m_id, idText);
        return;
    }
    // A mode of -1 disables the box. TakeEdit passes that state on as rs485Enabled, which tells
    // the receiver whether the mode in the edit counts.
    m_rs485->setEnabled(device->rs485Mode != -1);
    ui::ShowValue(m_id, idText);
    // Undoes a ClearForm made for an earlier device. The server port is enabled here for the
    // moment and set again below by the server mode, so that part must stay later.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_apply, m_port, m_serverPort, m_dhcp, m_useServer})
        control->setEnabled(true);
    m_dhcp->setChecked(device->dhcp != 0);
    m_port->setText(QString::number(device->port));
    m_ip->SetAddress(device->ipAddress);
    m_subnet->SetAddress(device->subnetMask);
    m_gateway->SetAddress(device->gateway);
    // setChecked does not raise clicked, so OnDhcpClicked does not run while the form is filled
    // and the address boxes must be set from the record here. The server boxes below need the
    // same.
    SetAddressesEnabled(device->dhcp == 0);

    m_useServer->setChecked(device->serverMode != 0);
    m_serverPort->setText(QString::number(device->serverPort));
    m_timeSyncValue = device->timeSync;
    m_timeSync->setChecked(device->timeSync != 0);
    const bool server = device->serverMode != 0;
    m_serverIp->setEnabled(server);
    m_serverPort->setEnabled(server);
    // Without a server the address box is emptied instead of showing the record's value, and an
    // empty box reads as 0.0.0.0.
    if (server)
        m_serverIp->SetAddress(device->serverIp);
    else
        m_serverIp->clear();

    ui::ShowValue(m_mac, QString::fromStdString(std::string(TextOf(device->macText))));
    // The index is checked because setCurrentIndex with -1 would leave the box with no item. A
    // device without a mode therefore keeps the earlier item, greyed out.
    if (device->rs485Mode >= 0 && device->rs485Mode < m_rs485->count())
        m_rs485->setCurrentIndex(device->rs485Mode);
    m_edited = false;
    DisableUnavailable();
}

bool CNetworkOptionView::TakeEdit(SettingsEdit& edit) {
    // The port boxes first, so that a bad one stops before anything is taken.
    std::int32_t port = 0;
    std::int32_t serverPort = 0;
    // The numbers land in locals through the pointers, so `edit` is still untouched if the second
    // box fails. The box at fault gets the focus with its text selected, ready to be typed over.
    for (auto [box, value] : {std::pair{m_port, &port}, std::pair{m_serverPort, &serverPort}}) {
        if (!TakeInteger(box, *value)) {
            ui::WarningBox(this, QStringLiteral("Please enter an integer."));
            box->setFocus();
            box->selectAll();
            return false;
        }
    }
    edit.dhcp = m_dhcp->isChecked() ? 1 : 0;
    edit.port = port;
    // Disabled boxes are read as well. With DHCP ticked the edit still carries the address, mask
    // and gateway on show, and after Use Server is unticked it still carries the server address
    // left in its box; dhcp and serverMode tell the receiver which mode was chosen.
    edit.ipAddress = m_ip->Address();
    edit.subnetMask = m_subnet->Address();
    edit.gateway = m_gateway->Address();
    edit.serverMode = m_useServer->isChecked() ? 1 : 0;
    edit.serverPort = serverPort;
    edit.serverIp = m_serverIp->Address();
    // The value kept by ShowDevice goes back, not the box's tick, since the user cannot change
    // that box. Applying other settings thus hands on the time sync value the record had.
    edit.timeSync = m_timeSyncValue;
    edit.rs485Enabled = m_rs485->isEnabled();
    edit.rs485Mode = m_rs485->currentIndex();
    DisableUnavailable();
    return true;
}

void CNetworkOptionView::OnApply() {
    // Covers a device deleted from the list while its settings were on show, and a form that shows
    // none.
    if (m_list.FindDevice(m_nShownId) == nullptr)
        return;
    SettingsEdit edit;
    if (!TakeEdit(edit))
        return;
    // m_edited stays set here; it falls only when the form is next filled by ShowDevice or
    // cleared.
    emit ApplyRequested(m_nShownId, edit);
}

void CNetworkOptionView::OnApplyToOthers() {
    const DeviceInfo* source = m_list.FindDevice(m_nShownId);
    // A device whose configuration could not be read has no settings worth copying, so it cannot
    // be the source.
    if (source == nullptr || (source->status & DEVICE_CANNOT_READ_CONFIG) != 0)
        return;
    // Only the ID goes out, without an edit: changes typed into the form but not applied are not
    // part of the request.
    emit ApplyToOthersRequested(m_nShownId);
}

void CNetworkOptionView::OnDhcpClicked() {
    // Only the enabled state changes. The addresses stay in their boxes, so unticking DHCP again
    // brings them back for editing.
    SetAddressesEnabled(!m_dhcp->isChecked());
    DisableUnavailable();
}

void CNetworkOptionView::OnUseServerClicked() {
    // Ticking Use Server opens the port and address boxes with whatever they hold; for a device
    // shown without a server the address starts empty.
    const bool server = m_useServer->isChecked();
    m_serverPort->setEnabled(server);
    m_serverIp->setEnabled(server);
    DisableUnavailable();
}

} // namespace orvane::views

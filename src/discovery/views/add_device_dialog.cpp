/*
 * Builds a small form whose port box follows the chosen device type, and checks the port when OK
 * is pressed. accept stores the parsed number in m_portValue, so Port gives 0 until an OK has
 * succeeded, while Address reads its field at the time of the call.
 */
#include "discovery/views/add_device_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "discovery/list_management.h"
#include "discovery/views/ipv4_edit.h"
#include "ui/warning_box.h"

namespace orvane::views {

CAddDeviceDialog::CAddDeviceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAddDeviceDialog"));
    setWindowTitle(QStringLiteral("Add a device"));
    m_address = new Ipv4Edit(this);
    m_address->setAccessibleName(QStringLiteral("IP Address"));
    m_address->SetAddress(0);
    m_type = new QComboBox(this);
    m_type->setAccessibleName(QStringLiteral("Device Type"));
    // The items go in in table order, so a box index is also an index into kAddDeviceTypes; the
    // handler below relies on it.
    for (const auto& type : kAddDeviceTypes)
        m_type->addItem(
            QString::fromUtf8(type.name.data(), static_cast<qsizetype>(type.name.size())));
    // A filled combo box starts on its first item, so the port starts with that type's value.
    m_port = new QLineEdit(QString::number(kAddDeviceTypes[0].port), this);
    m_port->setAccessibleName(QStringLiteral("Port No."));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("IP Address"), m_address);
    layout->addRow(QStringLiteral("Device Type"), m_type);
    layout->addRow(QStringLiteral("Port No."), m_port);
    layout->addRow(m_buttons);

    // The type's port replaces whatever was typed into the port box.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        // activated comes only from a choice by the user, and also when the same type is chosen
        // again, which restores its port.
        if (index >= 0 && index < static_cast<int>(kAddDeviceTypes.size()))
            m_port->setText(QString::number(kAddDeviceTypes[static_cast<std::size_t>(index)].port));
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CAddDeviceDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CAddDeviceDialog::reject);
}

std::uint32_t CAddDeviceDialog::Address() const {
    return m_address->Address();
}

void CAddDeviceDialog::accept() {
    bool ok = false;
    // toInt clears ok for an empty text, for letters and for a number too large for an int.
    const int port = m_port->text().trimmed().toInt(&ok);
    // A command port outside 0..65535 cannot be reached; it is refused like a non-number.
    if (!ok || port < 0 || port > 65535) {
        ui::WarningBox(this, QStringLiteral("Please enter an integer."));
        m_port->setFocus();
        m_port->selectAll();
        return;
    }
    // The range check above makes this cast lossless: 65535 passes, 65536 was refused.
    m_portValue = static_cast<std::uint16_t>(port);
    QDialog::accept();
}

} // namespace orvane::views

#pragma once
// CAddDeviceDialog: the address, device type and command port of a device to add by hand.
// Choosing a device type puts that type's command port into the port box.

#include <QDialog>
#include <cstdint>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace orvane::views {

class Ipv4Edit;

class CAddDeviceDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CAddDeviceDialog(QWidget* parent = nullptr);

    // Network byte order.
    std::uint32_t Address() const;
    std::uint16_t Port() const { return m_portValue; }

    Ipv4Edit* AddressEdit() const { return m_address; }
    QComboBox* TypeBox() const { return m_type; }
    QLineEdit* PortEdit() const { return m_port; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    // OK: the port box must hold an integer; else the message and the dialog stays open.
    void accept() override;

private:
    Ipv4Edit* m_address;
    QComboBox* m_type;
    QLineEdit* m_port;
    QDialogButtonBox* m_buttons;
    std::uint16_t m_portValue = 0;
};

} // namespace orvane::views

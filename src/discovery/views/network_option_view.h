#pragma once
// CNetworkOptionView: the network settings form under the device list. It shows one device's
// settings (ShowDevice), lets the user edit them and asks for them to be written (Apply) or
// read again (Refresh); whoever owns the form runs those behind the progress dialog.
//
// Apply to Others and Time Sync with Server stay disabled: every exchange of the form's data
// disables them again, so they can never be clicked.

#include <QWidget>
#include <cstdint>

#include "discovery/settings_apply.h"
#include "registry/device_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane::views {

class Ipv4Edit;

class CNetworkOptionView final : public QWidget {
    Q_OBJECT
public:
    explicit CNetworkOptionView(const CDeviceList& list, QWidget* parent = nullptr);

    // Fills the form from the device with this ID (looked up now, not kept).
    void ShowDevice(std::uint32_t deviceId);
    // Empties the form and disables everything but Refresh. The shown ID stays.
    void ClearForm();

    std::uint32_t ShownId() const { return m_nShownId; }
    // The user changed a control since the form was last filled or cleared: what the form
    // holds is the user's, not the device's.
    bool Edited() const { return m_edited; }

    // What the controls hold, as Apply takes it; false (after the validation message) when a
    // port box does not hold an integer.
    [[nodiscard]] bool TakeEdit(SettingsEdit& edit);

    // The handler of Apply to Others: asks for the apply-to-others dialog with the shown
    // device as its source, when that device is listed and its settings were read. The button
    // stays disabled; whoever else offers the command calls this.
    void OnApplyToOthers();

    // The controls, for the window's tests and its screenshots.
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* RefreshButton() const { return m_refresh; }
    QPushButton* ApplyToOthersButton() const { return m_applyOthers; }
    QCheckBox* DhcpBox() const { return m_dhcp; }
    QCheckBox* UseServerBox() const { return m_useServer; }
    QCheckBox* TimeSyncBox() const { return m_timeSync; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* ServerPortEdit() const { return m_serverPort; }
    Ipv4Edit* IpEdit() const { return m_ip; }
    Ipv4Edit* SubnetEdit() const { return m_subnet; }
    Ipv4Edit* GatewayEdit() const { return m_gateway; }
    Ipv4Edit* ServerIpEdit() const { return m_serverIp; }
    QComboBox* Rs485Box() const { return m_rs485; }
    QLabel* MacLabel() const { return m_mac; }
    QLabel* IdLabel() const { return m_id; }

signals:
    // Apply with the edited settings of the shown device (which is listed).
    void ApplyRequested(std::uint32_t deviceId, const orvane::SettingsEdit& edit);
    // Refresh of the shown device (which may no longer be listed).
    void RefreshRequested(std::uint32_t deviceId);
    // Apply to Others with the shown device as the source.
    void ApplyToOthersRequested(std::uint32_t deviceId);

private:
    void OnApply();
    void OnDhcpClicked();
    void OnUseServerClicked();
    // Apply to Others and Time Sync are disabled after every exchange.
    void DisableUnavailable();
    void SetAddressesEnabled(bool enabled);
    // Every control the user can change marks the form edited.
    void WatchEdits();

    const CDeviceList& m_list;
    std::uint32_t m_nShownId = 0;
    std::int32_t m_timeSyncValue = 0; // the value last taken from the device
    bool m_edited = false;

    QCheckBox* m_dhcp;
    QLineEdit* m_port;
    Ipv4Edit* m_ip;
    Ipv4Edit* m_subnet;
    Ipv4Edit* m_gateway;
    QCheckBox* m_useServer;
    QLineEdit* m_serverPort;
    Ipv4Edit* m_serverIp;
    QCheckBox* m_timeSync;
    QLabel* m_mac;
    QComboBox* m_rs485;
    QLabel* m_id;
    QPushButton* m_apply;
    QPushButton* m_applyOthers;
    QPushButton* m_refresh;
};

} // namespace orvane::views

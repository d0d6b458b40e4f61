#pragma once
// CAssignAddressesDlg: gives many terminals their network settings in one run. The terminals
// are checked in the dialog's tree (those selected in the device list come checked); their new
// values come from a range (a start address handed out in the tree's order, with a mask,
// gateway and the other settings for all) or from a plan file. Preview checks the whole plan
// and shows it (device, current and new values, addresses passed over because they are taken);
// Apply runs it behind the window's progress dialog and fills the Result column; the results
// can be exported as CSV. The plan's rules and texts are the core's (discovery/provision_*.h).

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/worker_host.h"
#include "discovery/provision_plan.h"
#include "discovery/provision_run.h"
#include "registry/device_list.h"
#include "registry/device_tree.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvane::views {

class Ipv4Edit;

// What the dialog needs from the window.
struct AssignContext {
    std::string localAddress;
    std::vector<std::uint32_t> pcAddresses;
    // Asks the segment whether a host answers for an address; null asks nothing.
    AddressProbe probe;
    // Runs a worker behind the window's progress dialog; returns once that has closed.
    std::function<void(const std::string& what, const std::function<void(WorkerHost&)>& worker)>
        runWorker;
    // The list's records of these devices changed (on the GUI thread).
    std::function<void(const std::vector<std::uint32_t>& deviceIds)> devicesChanged;
};

class CAssignAddressesDlg final : public QDialog {
    Q_OBJECT
public:
    // The table's columns.
    enum Column { ColumnDevice, ColumnCurrent, ColumnNew, ColumnResult, ColumnCount };

    // `list` must outlive the dialog. The terminals in `selected` come checked.
    CAssignAddressesDlg(CDeviceList& list, AssignContext context,
                        const std::set<std::uint32_t>& selected, QWidget* parent = nullptr);

    // The commands without their file dialogs. ImportPlan reads a plan file (false after the
    // message when it cannot be used); Preview checks the plan and fills the table (false after
    // the message when it is refused); Apply runs the previewed plan; ExportResults writes the
    // results (0 or a file code).
    bool ImportPlan(const QString& path);
    bool Preview();
    void Apply();
    [[nodiscard]] int ExportResults(const QString& path);

    // The plan shown, and the results of the last run (empty before it).
    const PlanCheck& Plan() const { return m_plan; }
    const std::vector<ProvisionResult>& Results() const { return m_results; }

    QTreeWidget* Tree() const { return m_tree; }
    QRadioButton* RangeButton() const { return m_fromRange; }
    QRadioButton* PlanButton() const { return m_fromPlan; }
    Ipv4Edit* StartEdit() const { return m_start; }
    Ipv4Edit* MaskEdit() const { return m_mask; }
    Ipv4Edit* GatewayEdit() const { return m_gateway; }
    QLineEdit* PortEdit() const { return m_port; }
    QComboBox* DhcpBox() const { return m_dhcp; }
    QComboBox* ServerBox() const { return m_server; }
    Ipv4Edit* ServerIpEdit() const { return m_serverIp; }
    QLineEdit* ServerPortEdit() const { return m_serverPort; }
    QComboBox* Rs485Box() const { return m_rs485; }
    QLabel* PlanFileLabel() const { return m_planFile; }
    QPushButton* ImportButton() const { return m_import; }
    QPushButton* PreviewButton() const { return m_preview; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* ExportButton() const { return m_export; }
    QPushButton* CloseButton() const { return m_close; }
    QTableWidget* Table() const { return m_table; }

private:
    QWidget* NewTree(const std::set<std::uint32_t>& selected);
    QWidget* NewValues();
    void OnItemChanged(QTreeWidgetItem* item);
    // The checked terminals, in the tree's order.
    std::vector<std::uint32_t> CheckedIds() const;
    // The range's values as the boxes hold them; false after the message when one cannot be.
    bool TakeRange(PlanRange& range);
    // Anything changed after a preview: the plan must be previewed again before Apply.
    void Invalidate();
    void ShowPlan(const std::vector<std::uint32_t>& skipped);
    void ShowResults();
    void UpdateButtons();
    void OnImport();
    void OnExport();

    CDeviceList& m_list;
    const AssignContext m_context;
    DeviceTree m_offered; // what the tree shows, item for item
    bool m_bUpdating = false;
    std::vector<PlanEntry> m_planEntries; // the imported plan file's
    PlanCheck m_plan;
    bool m_bPlanReady = false; // previewed, not refused, not run yet
    std::vector<ProvisionResult> m_results;

    QTreeWidget* m_tree;
    QRadioButton* m_fromRange;
    QRadioButton* m_fromPlan;
    Ipv4Edit* m_start;
    Ipv4Edit* m_mask;
    Ipv4Edit* m_gateway;
    QLineEdit* m_port;
    QComboBox* m_dhcp;
    QComboBox* m_server;
    Ipv4Edit* m_serverIp;
    QLineEdit* m_serverPort;
    QComboBox* m_rs485;
    QLabel* m_planFile;
    QPushButton* m_import;
    QPushButton* m_preview;
    QPushButton* m_apply;
    QPushButton* m_export;
    QPushButton* m_close;
    QTableWidget* m_table;
};

} // namespace orvane::views

#pragma once
// CApplyOthersDlg: copies DHCP on, the server settings and the RS485 mode of one device (the
// source) to the devices checked in its tree. OK runs the apply worker on a thread of the
// dialog's own; the dialog is that worker's host (two status lines and a marquee) and closes
// itself when the worker is done. While the worker runs, every control is disabled and the
// dialog cannot be closed (close box, Escape), so the thread never outlives it.

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discovery/apply_worker.h"
#include "ui/window_worker_host.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvane::views {

// The pictures of the tree: one for every device type, and the two groups'.
struct ApplyTreeIcons {
    std::function<QIcon(std::int32_t deviceType)> deviceType;
    QIcon connectable;
    QIcon unconnectable;
};

class CApplyOthersDlg final : public QDialog, public ui::WindowWorkerHost {
    Q_OBJECT
public:
    // `list` must outlive the dialog; the worker reads and updates it while the dialog runs.
    CApplyOthersDlg(CDeviceList& list, const DeviceInfo& source, std::string localAddress,
                    const ApplyTreeIcons& icons, QWidget* parent = nullptr);
    // Waits for the worker, which has finished by the time the dialog closes.
    ~CApplyOthersDlg() override;
    CApplyOthersDlg(const CApplyOthersDlg&) = delete;
    CApplyOthersDlg& operator=(const CApplyOthersDlg&) = delete;

    // What became of each device tried; empty until the worker has finished. Call it once
    // exec() has returned (it waits for the worker's thread to return).
    const std::vector<ApplyOutcome>& Outcomes();

    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidgetItem* ConnectableRoot() const { return m_connectable; }
    QTreeWidgetItem* UnconnectableRoot() const { return m_unconnectable; }
    QCheckBox* DhcpBox() const { return m_dhcp; }
    QCheckBox* ServerBox() const { return m_server; }
    QCheckBox* Rs485Box() const { return m_rs485; }
    QLabel* StatusLabel(int line) const;
    QProgressBar* ProgressBar() const { return m_progress; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    // OK: with no option checked the message and the dialog stays; else the worker starts.
    void accept() override;
    // Cancel and Escape close the dialog only while no worker runs.
    void reject() override;

signals:
    // A status line was set (on the GUI thread), for whoever keeps a transcript of the run.
    void StatusShown(int line, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The worker's calls, on the GUI thread.
    void ShowCaption(const QString& caption) override;
    void ShowStatusLine(int line, const QString& text, const QColor& colour) override;
    void ShowMarquee(bool on) override;
    // Ends the dialog as OK would.
    void WorkerFinished() override;

private:
    void FillTree(const ApplyTreeIcons& icons);
    void OnItemChanged(QTreeWidgetItem* item);
    // The targets as the tree shows them now: its order and its check marks.
    DeviceSelection TakeTree() const;
    void SetChoosing(bool enabled);

    CDeviceList& m_list;
    const DeviceInfo m_source;
    const std::string m_localAddress;
    DeviceTree m_offered; // the targets the tree shows, item for item
    bool m_bUpdating = false;
    bool m_bClosing = false;
    std::vector<ApplyOutcome> m_outcomes; // written by the worker as its last act

    QTreeWidget* m_tree;
    QTreeWidgetItem* m_connectable = nullptr;
    QTreeWidgetItem* m_unconnectable = nullptr;
    QCheckBox* m_dhcp;
    QCheckBox* m_server;
    QCheckBox* m_rs485;
    QLabel* m_lines[2];
    QProgressBar* m_progress;
    QDialogButtonBox* m_buttons;
};

} // namespace orvane::views

#pragma once
// CApplyOthersDlg: copies DHCP on, the server settings and the RS485 mode of one device (the
// source) to the devices checked in its tree. OK runs the apply worker on a thread of the
// dialog's own; the dialog is that worker's WorkerHost (two status lines and a marquee) and
// closes itself when the worker is done. While the worker runs, every control is disabled and
// the dialog cannot be closed (close box, Escape), so the thread never outlives it.

#include <QDialog>
#include <QIcon>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/worker_host.h"
#include "discovery/apply_worker.h"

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

class CApplyOthersDlg final : public QDialog, public WorkerHost {
    Q_OBJECT
public:
    // `list` must outlive the dialog; the worker reads and updates it while the dialog runs.
    CApplyOthersDlg(CDeviceList& list, const DeviceInfo& source, std::string localAddress,
                    const ApplyTreeIcons& icons, QWidget* parent = nullptr);
    // Waits for the worker, which has finished by the time the dialog closes.
    ~CApplyOthersDlg() override;
    CApplyOthersDlg(const CApplyOthersDlg&) = delete;
    CApplyOthersDlg& operator=(const CApplyOthersDlg&) = delete;

    [[nodiscard]] bool Running() const { return m_bRunning; }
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

    // WorkerHost, for the worker's thread.
    void SetCaption(std::string_view caption) override;
    void SetStatusLine(int line, std::string_view text, Colour colour) override;
    void SetMarquee(bool on) override;
    void SetProgressRange(std::uint16_t) override {}
    void SetProgressPosition(int) override {}
    void EnableStop(bool) override {}
    [[nodiscard]] bool StopRequested() const override { return false; }
    void MessageBox(std::string_view text) override;
    void AppendOutputLine(std::string_view) override {}
    void Finish() override;

signals:
    // A status line was set (on the GUI thread), for whoever keeps a transcript of the run.
    void StatusShown(int line, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillTree(const ApplyTreeIcons& icons);
    void OnItemChanged(QTreeWidgetItem* item);
    // The targets as the tree shows them now: its order and its check marks.
    DeviceSelection TakeTree() const;
    void SetChoosing(bool enabled);
    // Runs `call` on the GUI thread and returns after it ran.
    void OnGui(const std::function<void()>& call);

    CDeviceList& m_list;
    const DeviceInfo m_source;
    const std::string m_localAddress;
    DeviceTree m_offered; // the targets the tree shows, item for item
    bool m_bUpdating = false;
    bool m_bClosing = false;
    std::atomic<bool> m_bRunning{false};
    std::vector<ApplyOutcome> m_outcomes;

    QTreeWidget* m_tree;
    QTreeWidgetItem* m_connectable = nullptr;
    QTreeWidgetItem* m_unconnectable = nullptr;
    QCheckBox* m_dhcp;
    QCheckBox* m_server;
    QCheckBox* m_rs485;
    QLabel* m_lines[2];
    QProgressBar* m_progress;
    QDialogButtonBox* m_buttons;
    std::thread m_worker; // last: joined by the destructor before the members it uses go
};

} // namespace orvane::views

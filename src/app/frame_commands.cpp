// The commands of the Network page and the Help menu.

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

#include "app/about_dialog.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "discovery/arp_workers.h"
#include "discovery/device_list_messages.h"
#include "discovery/list_management.h"
#include "discovery/search_workers.h"
#include "discovery/settings_check.h"
#include "discovery/views/add_device_dialog.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"
#include "discovery/views/settings_confirm.h"
#include "link/host/capture_library_check.h"
#include "registry/device_file.h"
#include "ui/file_dialogs.h"
#include "ui/wait_cursor.h"

namespace orvane::app {
namespace {

const QString kDeviceFileFilter = QStringLiteral("Device Info Files (*.devinfo);;All Files (*)");

} // namespace

void CMainFrame::OnAbout() {
    CAboutDialog about(this);
    about.exec();
}

void CMainFrame::OnSearch() {
    // The endpoint is read before the worker starts and copied into it. RunWorker returns after
    // the work is done, so the notice is updated from the finished search.
    const DiscoveryEndpoint endpoint = SearchEndpoint();
    RunWorker("Search", [this, endpoint](WorkerHost& host) {
        (void)SearchWorker(host, m_views, m_list, endpoint);
    });
    UpdateSiteNotice();
}

void CMainFrame::OnRefresh() {
    const DiscoveryEndpoint endpoint = SearchEndpoint();
    RunWorker("Refresh", [this, endpoint](WorkerHost& host) {
        (void)RefreshWorker(host, m_views, m_list, endpoint);
    });
    UpdateSiteNotice();
}

// An empty text means the library can be used. Otherwise the text is shown here, so callers simply
// return on false.
bool CMainFrame::CaptureLibraryReady() {
    const std::string_view problem = CaptureLibraryProblem();
    if (problem.empty())
        return true;
    Message(QString::fromLatin1(problem.data(), static_cast<qsizetype>(problem.size())));
    return false;
}

void CMainFrame::OnAdvancedSearch() {
    if (!CaptureLibraryReady())
        return;
    const DiscoveryEndpoint endpoint = SearchEndpoint();
    RunWorker("Advanced Search", [this, endpoint](WorkerHost& host) {
        (void)AdvancedSearchWorker(host, m_views, m_list, endpoint);
    });
    UpdateSiteNotice();
}

void CMainFrame::OnDetect() {
    if (!CaptureLibraryReady())
        return;
    // Only the first member is filled, with the local address; SearchEndpoint is not used here.
    const DiscoveryEndpoint endpoint{LocalAddress(), {}, {}};
    RunWorker("Detect Device", [this, endpoint](WorkerHost& host) {
        (void)DetectWorker(host, m_views, m_list, endpoint);
    });
}

void CMainFrame::OnAdd() {
    views::CAddDeviceDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The local address and the dialog's values are copied out first, so the worker touches no
    // widget for them.
    const std::string local = LocalAddress();
    const std::uint32_t address = dialog.Address();
    const std::uint16_t port = dialog.Port();
    RunWorker("Add", [this, local, address, port](WorkerHost& host) {
        (void)AddDeviceWorker(host, m_views, m_list, local, address, port);
    });
}

void CMainFrame::OnDelete() {
    // A count of 0 leaves the watch alone. RenewWatch gets false here, and true where the whole
    // list is emptied or replaced.
    if (m_listView->DeleteSelected(m_list, m_views) > 0)
        RenewWatch(false);
}

void CMainFrame::OnDeleteAll() {
    DeleteAllDevices(m_list, m_views);
    RenewWatch(true);
}

int CMainFrame::SaveDevices(const QString& path) {
    const ui::WaitCursor wait;
    return SaveDeviceFile(m_list, path.toStdString());
}

int CMainFrame::OpenDevices(const QString& path) {
    const ui::WaitCursor wait;
    const int rc = LoadDeviceFile(m_list, path.toStdString());
    // 0 means success. Only then is the watch renewed and are the list and the tree rebuilt; any
    // other code goes back to the caller, and OnOpen shows it.
    if (rc == 0) {
        RenewWatch(true);
        m_views.RebuildList();
        m_views.RebuildDeviceTree();
    }
    return rc;
}

void CMainFrame::OnSave() {
    const QString path = ui::ChooseFileToSave(this, QStringLiteral("Save"), kDeviceFileFilter,
                                              QStringLiteral("devinfo"));
    if (path.isEmpty())
        return;
    const int rc = SaveDevices(path);
    if (rc != 0)
        Message(QString::fromStdString(FormatText(kMsgCannotSaveDeviceFile, rc)));
}

void CMainFrame::OnOpen() {
    const QString path = ui::ChooseFileToOpen(this, QStringLiteral("Open"), kDeviceFileFilter,
                                              QStringLiteral("devinfo"));
    if (path.isEmpty())
        return;
    const int rc = OpenDevices(path);
    if (rc != 0)
        Message(QString::fromStdString(FormatText(kMsgCannotLoadDeviceFile, rc)));
}

void CMainFrame::PrintList(QPrinter& printer) {
    // The wait cursor covers the printing only; the print dialog is closed by then.
    const ui::WaitCursor wait;
    m_listView->Print(printer);
}

void CMainFrame::OnPrint() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Device List"));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintList(printer);
}

// For a device in the list this runs in stages: CheckSettings tests the edit against the device,
// the list and the PC's own addresses, a probe may look for a host already at the new address, and
// ConfirmSettings has the last word. ApplySettingsWorker starts only after that.
void CMainFrame::OnApply(std::uint32_t deviceId, const SettingsEdit& edit) {
    ReleaseHeldRow();
    // Nothing is sent that the check refuses, nor what it warns about unless the user says Yes.
    if (const DeviceInfo* device = m_list.FindDevice(deviceId)) {
        // m_adapters, when set, supplies the adapters in place of the system's enumeration.
        std::vector<Adapter> adapters;
        if (m_adapters)
            adapters = m_adapters();
        else
            (void)EnumerateAdapters(adapters);
        SettingsCheck check = CheckSettings(edit, *device, m_list, PcAddresses(adapters));
        // A refused edit is not probed, since it will not be sent; a probe address of 0 means
        // there is nothing to probe.
        if (check.refusals.empty() && check.probeAddress != 0) {
            // The probe waits for an answer: behind the progress dialog.
            RunWorker("Apply", [&check, local = LocalAddressFor(deviceId)](WorkerHost& host) {
                host.SetCaption("Apply Network Settings");
                // Stop is off while the single probe runs, and the marquee stands in for a
                // progress position, which a wait for one answer does not have.
                host.EnableStop(false);
                host.SetStatusLine1(FormatText("Looking for a host at %s.",
                                               FormatIpv4(check.probeAddress).c_str()));
                host.SetMarquee(true);
                (void)ProbeNewAddress(local, check);
                host.Finish();
            });
        }
        // The probe's worker held check by reference, so it must have ended before check is read
        // here; this relies on RunWorker returning only then.
        if (!views::ConfirmSettings(this, check))
            return;
    }
    const std::string local = LocalAddressFor(deviceId);
    RunWorker("Apply", [this, deviceId, edit, local](WorkerHost& host) {
        (void)ApplySettingsWorker(host, m_views, m_list, deviceId, edit, local);
    });
}

void CMainFrame::OnRefreshDevice(std::uint32_t deviceId) {
    // The local address is looked up for this device, not taken from LocalAddress as in OnAdd.
    const std::string local = LocalAddressFor(deviceId);
    RunWorker("Refresh", [this, deviceId, local](WorkerHost& host) {
        (void)RefreshSettingsWorker(host, m_views, m_list, deviceId, local);
    });
}

void CMainFrame::OnTreeDevice(std::uint32_t deviceId) {
    // The option view follows only if the list could select a row for the device; otherwise it
    // keeps what it shows.
    if (m_listView->SelectDeviceRow(deviceId))
        m_optionView->ShowDevice(deviceId);
}

} // namespace orvane::app

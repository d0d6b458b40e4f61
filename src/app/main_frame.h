#pragma once
// CMainFrame: the main window. A menu bar (Help), three toolbars (Network, Troubleshooting,
// Log; only the selected page's is shown, and every command is always enabled), the page
// selector on the left with its three device trees, and on the right a two-row splitter with
// the two views of the selected page. Views are created on a page's first visit and kept.
// Long commands run their worker behind a CProgressDialog.

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_views.h"
#include "archive/log_archive.h"
#include "core/worker_host.h"
#include "discovery/search_workers.h"
#include "discovery/settings_apply.h"
#include "discovery/site_diagnosis.h"
#include "discovery/site_watch.h"
#include "registry/device_list.h"
#include "registry/device_selection.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QMenu;
class QPrinter;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace orvane::views {
class CLogListView;
class CLogOptionView;
class CMainListView;
class CNetworkOptionView;
class CTroubleshootingOption;
class CTroubleshootingView;
} // namespace orvane::views

namespace orvane::app {

class CAutoRefresh;
class CProgressDialog;
class CShortcutPaneDevice;
class CShortcutPaneLog;
class CShortcutPaneTroubleshoot;

struct FrameOptions {
    // The entries of the Interface box; by default the local adapters' addresses (which also
    // adds the link-local route through each adapter).
    std::function<std::vector<std::string>()> interfaces;
    // The adapters the site warnings compare the terminals with; by default the local ones.
    std::function<std::vector<Adapter>()> adapters;
};

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    enum Page { PageNetwork, PageLog, PageTroubleshoot };
    // The size the window opens at.
    static constexpr QSize kStartSize{910, 610};

    explicit CMainFrame(CDeviceList& list, FrameOptions options = {}, QWidget* parent = nullptr);
    // Tears the link context down: the capture library is unloaded, the added routes deleted.
    ~CMainFrame() override;

    // The Interface box's entry that searches on every adapter at once.
    static constexpr const char* kAllAdaptersEntry = "All adapters";

    // The local address: the text chosen in the Interface box; with "All adapters" the address
    // ChooseLocalAddress picks among the box's addresses.
    std::string LocalAddress() const;
    bool AllAdaptersChosen() const;
    // The local address for commands to one device: with "All adapters" the adapter it was
    // found through (DeviceLocalAddress), else LocalAddress().
    std::string LocalAddressFor(std::uint32_t deviceId) const;
    // For a command on several devices that runs on one adapter: the first checked terminal's.
    std::string LocalAddressFor(const DeviceSelection& selection) const;
    // Where Search, Refresh and Adv. Search work: with "All adapters" one socket per address of
    // the box.
    DiscoveryEndpoint SearchEndpoint() const;

    QAction* Action(int id) const;
    QToolBar* NetworkBar() const { return m_networkBar; }
    QToolBar* TroubleshootingBar() const { return m_troubleBar; }
    QToolBar* LogBar() const { return m_logBar; }
    QComboBox* InterfaceBox() const { return m_interfaceBox; }
    QAbstractButton* PageButton(Page page) const;
    Page CurrentPage() const { return m_page; }

    views::CMainListView* ListView() const { return m_listView; }
    views::CNetworkOptionView* OptionView() const { return m_optionView; }
    QWidget* LogListView() const { return m_logList; }
    QWidget* LogOptionView() const { return m_logOptions; }
    views::CTroubleshootingView* TroubleshootingView() const { return m_troubleList; }
    views::CTroubleshootingOption* TroubleshootingOptionView() const { return m_troubleOptions; }
    QWidget* TopView() const;
    // The bottom view (the settings form sits in a scroll area of its own).
    QWidget* BottomView() const;
    QSplitter* RowSplitter() const { return m_rows; }
    CShortcutPaneDevice* DevicePane() const { return m_paneDevice; }
    CShortcutPaneLog* LogPane() const { return m_paneLog; }
    CShortcutPaneTroubleshoot* TroubleshootPane() const { return m_paneTrouble; }

    // Page switching by the caption of the page chosen: "Network", else "Trouble", else the
    // Event Log page.
    void SwitchPage(const QString& caption);

    // Runs a worker behind a modal progress dialog; returns once it closed. `what` names the
    // operation in the message of an internal error.
    void RunWorker(const std::string& what, const std::function<void(WorkerHost&)>& worker);
    // The dialog of the worker running now, if any.
    CProgressDialog* ActiveDialog() const { return m_dialog; }
    // The dialog of the troubleshooting run going on in the background, if any.
    CProgressDialog* BackgroundDialog() const;

    // The file and print commands without their dialogs: result codes as the core gives them.
    [[nodiscard]] int SaveDevices(const QString& path);
    [[nodiscard]] int OpenDevices(const QString& path);
    void PrintList(QPrinter& printer);

    // The Event Log page's views (null before its first visit).
    views::CLogListView* EventLogList() const;
    views::CLogOptionView* EventLogFilter() const;
    // The Event Log page's file commands without their dialogs: Save writes the log of the
    // device selected in the Event Log tree, Open shows the file's log, Export writes the rows
    // as shown as CSV. Result codes as the core gives them.
    [[nodiscard]] int SaveEventLog(const QString& path);
    [[nodiscard]] int OpenEventLog(const QString& path);
    [[nodiscard]] int ExportEventLogCsv(const QString& path);
    // Export CSV while the Archive root is shown: the archive's rows as the list shows them.
    ArchiveStatus ExportArchiveCsv(const QString& path);
    // The archive that Collect All fills and the Archive root shows: the location kept in the
    // settings (key "eventlog/archive"), else the default file the command line uses too.
    QString ArchiveLocation() const;
    void SetArchiveLocation(const QString& location);
    // The archive, opened on first use (a message tells why it cannot be, and null returns).
    LogArchive* OpenedArchive();

    // The device list's Export CSV without its dialog (frame_site.cpp): 0 or a file code.
    [[nodiscard]] int ExportDeviceListCsv(const QString& path);
    // Diagnoses the listed devices against the adapters and shows or hides the status bar's
    // notice; the Search, Adv. Search and Refresh commands call it when they are done.
    void UpdateSiteNotice();
    // The adapters the site warnings and the adapter choice look at (frame_site.cpp).
    std::vector<Adapter> SiteAdapters() const;
    const std::vector<SiteWarning>& SiteWarnings() const { return m_siteWarnings; }
    // The status bar's notice ("2 warnings about this site"); hidden while there are none.
    QToolButton* SiteNotice() const { return m_siteNotice; }
    // The status bar's notice of a troubleshooting run going on in the background ("Network
    // test running: device 2 of 5"); a click raises its dialog. Hidden while none runs.
    QToolButton* RunNotice() const { return m_runNotice; }

    // Auto Refresh (frame_watch.cpp): while its toggle is checked the site is watched on a
    // thread of its own, every interval of the profile ("Network/autoRefreshInterval" in
    // seconds; a device goes offline after "Network/autoRefreshOfflineAfter" missed searches).
    // The watch's events, newest first, as the site notice lists them ("10:42 Device 5 ...").
    const std::deque<QString>& WatchEvents() const { return m_watchEvents; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class CFrameViews;

    void CreateActions();
    void CreateToolbars();
    void ShowBar(QToolBar* shown);
    void CreateClientArea();
    // The Image command's menu entries and the Apply to Others entry (frame_dialogs.cpp).
    void CreateDialogCommands();
    void ShowPageMenus();
    // Shortcuts for the commands and the pages, the bars' overflow buttons named
    // (frame_keys.cpp).
    void CreateKeyboardRoutes();
    void FillInterfaceBox(const FrameOptions& options);
    // The Interface box's addresses, "All adapters" left out.
    std::vector<std::string> AdapterEntries() const;
    void Message(const QString& text);
    // Loads the packet-capture library for Adv. Search, Detect and Capture; when it cannot, shows
    // the message (no dialog opens) and returns false.
    bool CaptureLibraryReady();

    void OnAbout();
    void OnSearch();
    void OnRefresh();
    void OnAdvancedSearch();
    void OnDetect();
    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    void OnSave();
    void OnOpen();
    void OnPrint();
    void OnApply(std::uint32_t deviceId, const SettingsEdit& edit);
    void OnRefreshDevice(std::uint32_t deviceId);
    void OnTreeDevice(std::uint32_t deviceId);
    void OnApplyToOthers(std::uint32_t sourceId);
    void OnCaptureImage();

    // The device list's Export CSV and the site notice (frame_site.cpp).
    void CreateSiteCommands();
    void OnExportDeviceList();
    void OnSiteNotice();
    // Shows the site notice: the newest watch event, else the number of warnings.
    void ShowSiteNotice();

    // Auto Refresh (frame_watch.cpp).
    void CreateWatchCommands();
    void OnAutoRefresh();
    std::unique_ptr<SiteWatch> MakeWatch();
    // Takes up a cycle of the watch on the GUI thread (the watch waits meanwhile).
    void OnWatchCycle(const SiteWatch& watch, const WatchCycle& cycle);
    // The device list was replaced or devices were deleted: the watch starts over from it.
    void RenewWatch(bool clearMarks);
    // The row of the device being edited in the form is left as it was until the user
    // applies or selects another device; then it shows the list again.
    void ReleaseHeldRow();

    // Assign Addresses: the bar's button and the device list's context menu
    // (frame_provision.cpp).
    void CreateProvisionCommands();
    void OnAssignAddresses();

    // The Event Log page (frame_log_commands.cpp).
    void CreateLogCommands();
    void CreateLogViews();
    void OnLogRead();
    void OnLogSave();
    void OnLogOpen();
    void OnLogExportCsv();
    void OnLogFilterRequested();
    void OnLogCollectAll();
    void ShowArchive();
    // The device selected in the Event Log tree; false when nothing is selected.
    bool SelectedLogDevice(std::uint32_t& deviceId) const;
    void ShowEventLog(const DeviceInfo* device);

    // The Troubleshooting page (frame_troubleshoot.cpp).
    void ConnectTroubleshootCommands();
    void CreateTroubleshootViews();
    [[nodiscard]] bool TroubleshootRunGoing();
    void RunTroubleshooting(bool background, const std::string& what,
                            const std::function<void(WorkerHost&)>& worker);
    void OnPing();
    void OnCapture();
    void OnTest();
    // Shows the run notice while `dialog` runs in the background.
    void ShowRunNotice(CProgressDialog* dialog, const std::string& what);

    CDeviceList& m_list;
    CFrameViews m_views;
    std::map<int, QAction*> m_actions;
    QToolBar* m_networkBar = nullptr;
    QToolBar* m_troubleBar = nullptr;
    QToolBar* m_logBar = nullptr;
    QComboBox* m_interfaceBox = nullptr;
    QMenu* m_troubleMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QButtonGroup* m_pageButtons = nullptr;
    QStackedWidget* m_panes = nullptr;
    CShortcutPaneDevice* m_paneDevice = nullptr;
    CShortcutPaneLog* m_paneLog = nullptr;
    CShortcutPaneTroubleshoot* m_paneTrouble = nullptr;
    QSplitter* m_columns = nullptr;
    QSplitter* m_rows = nullptr;
    QStackedWidget* m_top = nullptr;
    QStackedWidget* m_bottom = nullptr;
    views::CMainListView* m_listView = nullptr;
    views::CNetworkOptionView* m_optionView = nullptr;
    QWidget* m_logList = nullptr;
    QWidget* m_logOptions = nullptr;
    QWidget* m_logOptionArea = nullptr; // the scroll area around m_logOptions
    views::CTroubleshootingView* m_troubleList = nullptr;
    views::CTroubleshootingOption* m_troubleOptions = nullptr;
    Page m_page = PageNetwork;
    CProgressDialog* m_dialog = nullptr;
    QPointer<CProgressDialog> m_background; // deletes itself when its worker is done
    bool m_closeWhenDone = false;
    bool m_shown = false;
    std::function<std::vector<Adapter>()> m_adapters;
    std::vector<SiteWarning> m_siteWarnings;
    QToolButton* m_siteNotice = nullptr;
    QToolButton* m_runNotice = nullptr;
    std::unique_ptr<LogArchive> m_archive;
    QString m_archiveAt; // where m_archive was opened
    std::unique_ptr<CAutoRefresh> m_autoRefresh;
    std::deque<QString> m_watchEvents;    // newest first
    std::vector<WatchedDevice> m_watched; // as the last cycle left them
    std::uint32_t m_heldId = 0;           // the device whose row is left alone, or 0
    DeviceInfo m_heldRow;                 // what that row shows
};

} // namespace orvane::app

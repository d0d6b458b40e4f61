// Auto Refresh on the Network page: the site watched on a thread of its own while the toggle is
// checked. After each cycle the window takes up the watch's records (new devices, changed
// settings), greys the rows of offline devices and says since when, shows when each device was
// last seen, and lists the events in the site notice. The row and form of a device the user is
// editing are left alone until Apply or another selection.

#include <QAction>
#include <QComboBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <set>

#include "app/app_icons.h"
#include "app/auto_refresh.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"

namespace orvane::app {
namespace {

// How many events the site notice keeps.
constexpr std::size_t kRecentEvents = 50;

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::chrono::seconds ProfileInterval() {
    const int seconds = QSettings()
                            .value(QStringLiteral("Network/autoRefreshInterval"),
                                   static_cast<int>(kDefaultWatchInterval.count()))
                            .toInt();
    return std::max(std::chrono::seconds(seconds), kMinimumWatchInterval);
}

int ProfileOfflineAfter() {
    const int after =
        QSettings()
            .value(QStringLiteral("Network/autoRefreshOfflineAfter"), kDefaultOfflineAfter)
            .toInt();
    return std::max(after, 1);
}

views::WatchMark MarkOf(const WatchedDevice& device) {
    return {device.deviceId, device.seen ? Text(WatchTimeText(device.lastSeen)) : QString(),
            device.offline ? Text(WatchStateText(device)) : QString()};
}

} // namespace

void CMainFrame::CreateWatchCommands() {
    auto* autoRefresh =
        new QAction(ThemeIcon(IconId::AutoRefresh), QStringLiteral("Auto Refresh"), this);
    autoRefresh->setObjectName(QStringLiteral("ID_NETWORK_AUTOREFRESH"));
    autoRefresh->setData(ID_NETWORK_AUTOREFRESH);
    autoRefresh->setCheckable(true);
    const QString tip = QStringLiteral("Refresh the device list automatically");
    autoRefresh->setToolTip(tip);
    autoRefresh->setStatusTip(tip);
    m_actions[ID_NETWORK_AUTOREFRESH] = autoRefresh;
    // Beside Refresh, before the separator that follows it.
    const QList<QAction*> bar = m_networkBar->actions();
    const auto refresh = std::find(bar.begin(), bar.end(), m_actions.at(ID_NETWORK_REFRESH));
    QAction* before = refresh != bar.end() && refresh + 1 != bar.end() ? *(refresh + 1) : nullptr;
    m_networkBar->insertAction(before, autoRefresh);
    // Icon only, as the file commands, so the whole bar fits the start size; its name is read
    // out and shown in its tooltip.
    if (auto* button = qobject_cast<QToolButton*>(m_networkBar->widgetForAction(autoRefresh)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Like every command, it takes effect once the action that asked for it has returned.
    connect(autoRefresh, &QAction::toggled, this, &CMainFrame::OnAutoRefresh, Qt::QueuedConnection);

    m_autoRefresh = std::make_unique<CAutoRefresh>(
        [this] { return MakeWatch(); },
        [this](const SiteWatch& watch, const WatchCycle& cycle) { OnWatchCycle(watch, cycle); });
    // A watch that failed turns itself off: so does the toggle.
    connect(m_autoRefresh.get(), &CAutoRefresh::Failed, autoRefresh,
            [autoRefresh] { autoRefresh->setChecked(false); });
    // Another adapter: the watch starts over on it.
    connect(m_interfaceBox, &QComboBox::currentTextChanged, this, [this] { RenewWatch(false); });
    connect(m_listView, &views::CMainListView::DeviceSelected, this, [this] { ReleaseHeldRow(); });
}

void CMainFrame::OnAutoRefresh() {
    // The toggle as it stands now: toggled twice before this ran, it is as it was.
    m_autoRefresh->SetOn(m_actions.at(ID_NETWORK_AUTOREFRESH)->isChecked(), ProfileInterval());
}

std::unique_ptr<SiteWatch> CMainFrame::MakeWatch() {
    WatchOptions options;
    options.offlineAfter = ProfileOfflineAfter();
    auto watch = std::make_unique<SiteWatch>(SubnetWatchSteps(SearchEndpoint()), options);
    watch->Seed(m_list);
    return watch;
}

void CMainFrame::RenewWatch(bool clearMarks) {
    m_autoRefresh->Renew();
    m_watched.clear();
    m_heldId = 0;
    if (clearMarks)
        m_listView->ClearWatchMarks();
}

void CMainFrame::ReleaseHeldRow() {
    if (m_heldId == 0)
        return;
    const std::uint32_t id = m_heldId;
    m_heldId = 0;
    if (const DeviceInfo* device = m_list.FindDevice(id))
        m_listView->UpdateDeviceRow(device->RowCopy());
    for (const WatchedDevice& device : m_watched) {
        if (device.deviceId == id)
            m_listView->SetWatchMarks({MarkOf(device)});
    }
}

void CMainFrame::OnWatchCycle(const SiteWatch& watch, const WatchCycle& cycle) {
    // The device the user is editing keeps its row as it is now.
    const std::uint32_t shown = m_optionView->ShownId();
    const DeviceInfo* shownDevice = m_list.FindDevice(shown);
    const bool editing = m_optionView->Edited() && shownDevice != nullptr;
    if (m_heldId != 0 && (!editing || m_heldId != shown))
        ReleaseHeldRow();
    if (editing && m_heldId == 0) {
        m_heldId = shown;
        m_heldRow = shownDevice->RowCopy();
    }

    std::set<std::uint32_t> renewed; // devices whose record the watch read anew
    for (const WatchEvent& event : cycle.events) {
        if (event.kind == WatchEventKind::Appeared || event.kind == WatchEventKind::Back ||
            event.kind == WatchEventKind::Changed)
            renewed.insert(event.deviceId);
    }
    const int before = m_list.DeviceCount();
    if (watch.UpdateList(m_list)) {
        m_listView->RebuildList(m_list);
        if (m_heldId != 0)
            m_listView->UpdateDeviceRow(m_heldRow);
        if (m_list.DeviceCount() != before)
            m_paneDevice->RebuildDeviceTree();
        // The selection stays where it was, without showing the device again.
        const QSignalBlocker quiet(m_listView->selectionModel());
        if (shown != 0)
            (void)m_listView->SelectDeviceRow(shown);
    }
    if (!editing && shown != 0 && renewed.count(shown) != 0)
        m_optionView->ShowDevice(shown);

    m_watched = watch.Devices();
    std::vector<views::WatchMark> marks;
    marks.reserve(m_watched.size());
    for (const WatchedDevice& device : m_watched) {
        if (device.deviceId != m_heldId)
            marks.push_back(MarkOf(device));
    }
    m_listView->SetWatchMarks(marks);

    for (const WatchEvent& event : cycle.events) {
        m_watchEvents.push_front(Text(WatchClockText(event.time) + " " + WatchEventText(event)));
        if (m_watchEvents.size() > kRecentEvents)
            m_watchEvents.pop_back();
    }
    UpdateSiteNotice();
}

} // namespace orvane::app

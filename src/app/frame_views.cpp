/*
 * Each hook wraps one call on a view of the main window in a lambda and hands it to m_gui.
 * UpdateDeviceRow captures its own parameter by reference, which holds because the call has run
 * before the hook returns.
 */
#include "app/frame_views.h"

#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"

namespace orvane::app {

void CFrameViews::RebuildList() {
    m_gui.Call([this] { m_frame.m_listView->RebuildList(m_frame.m_list); });
}

void CFrameViews::UpdateDeviceRow(DeviceInfo row) {
    m_gui.Call([this, &row] { m_frame.m_listView->UpdateDeviceRow(row); });
}

void CFrameViews::ClearForm() {
    m_gui.Call([this] { m_frame.m_optionView->ClearForm(); });
}

void CFrameViews::RebuildDeviceTree() {
    m_gui.Call([this] { m_frame.m_paneDevice->RebuildDeviceTree(); });
}

void CFrameViews::ShowDevice(std::uint32_t deviceId) {
    m_gui.Call([this, deviceId] { m_frame.m_optionView->ShowDevice(deviceId); });
}

} // namespace orvane::app

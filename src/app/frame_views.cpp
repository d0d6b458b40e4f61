#include "app/frame_views.h"

#include <QThread>

#include "app/main_frame.h"
#include "app/shortcut_panes.h"
#include "discovery/views/main_list_view.h"
#include "discovery/views/network_option_view.h"

namespace orvane::app {

void CFrameViews::OnGui(const std::function<void()>& call) {
    if (QThread::currentThread() == m_frame.thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(&m_frame, call, Qt::BlockingQueuedConnection);
}

void CFrameViews::RebuildList() {
    OnGui([this] { m_frame.m_listView->RebuildList(m_frame.m_list); });
}

void CFrameViews::UpdateDeviceRow(DeviceInfo row) {
    OnGui([this, &row] { m_frame.m_listView->UpdateDeviceRow(row); });
}

void CFrameViews::ClearForm() {
    OnGui([this] { m_frame.m_optionView->ClearForm(); });
}

void CFrameViews::RebuildDeviceTree() {
    OnGui([this] { m_frame.m_paneDevice->RebuildDeviceTree(); });
}

void CFrameViews::ShowDevice(std::uint32_t deviceId) {
    OnGui([this, deviceId] { m_frame.m_optionView->ShowDevice(deviceId); });
}

} // namespace orvane::app

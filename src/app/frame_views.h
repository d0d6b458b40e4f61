#pragma once
// The view hooks of the main window: what a worker asks of the list, the settings form and
// the device tree, carried to the GUI thread (a blocking queued call from a worker thread,
// a direct call on the GUI thread).

#include "discovery/view_hooks.h"
#include "ui/gui_caller.h"

namespace orvane::app {

class CMainFrame;

class CFrameViews final : public ViewHooks {
public:
    explicit CFrameViews(CMainFrame& frame) : m_frame(frame) {}

    void RebuildList() override;
    void UpdateDeviceRow(DeviceInfo row) override;
    void ClearForm() override;
    void RebuildDeviceTree() override;
    void ShowDevice(std::uint32_t deviceId) override;

private:
    CMainFrame& m_frame;
    ui::GuiCaller m_gui;
};

} // namespace orvane::app

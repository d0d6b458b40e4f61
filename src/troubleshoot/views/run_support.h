#pragma once
// What a troubleshooting run of the window is started with, besides its options and the
// selection: a copy of the device list of its own, and the host the worker talks to.

#include <memory>

#include "core/worker_host.h"
#include "registry/device_list.h"

namespace orvane::views {

// A copy of the list as it stands (slots in place, event-log records left out). A run in the
// background works on it, so the Network page may change the list meanwhile.
std::shared_ptr<const CDeviceList> ListSnapshot(const CDeviceList& list);

// Passes every call on to the progress dialog except Finish: the dialog is finished once the
// worker has returned. The capture and the network test still append their end lines after
// their Finish, and those lines reach the list only while the dialog exists.
class WindowRunHost final : public WorkerHost {
public:
    explicit WindowRunHost(WorkerHost& dialog) : m_dialog(dialog) {}

    void SetCaption(std::string_view caption) override { m_dialog.SetCaption(caption); }
    void SetStatusLine(int line, std::string_view text, Colour colour) override {
        m_dialog.SetStatusLine(line, text, colour);
    }
    void SetMarquee(bool on) override { m_dialog.SetMarquee(on); }
    void SetProgressRange(std::uint16_t upper) override { m_dialog.SetProgressRange(upper); }
    void SetProgressPosition(int position) override { m_dialog.SetProgressPosition(position); }
    void EnableStop(bool enabled) override { m_dialog.EnableStop(enabled); }
    [[nodiscard]] bool StopRequested() const override { return m_dialog.StopRequested(); }
    void MessageBox(std::string_view text) override { m_dialog.MessageBox(text); }
    void AppendOutputLine(std::string_view line) override { m_dialog.AppendOutputLine(line); }
    // The dialog's own wrapper finishes it when the worker returns.
    void Finish() override {}

private:
    WorkerHost& m_dialog;
};

} // namespace orvane::views

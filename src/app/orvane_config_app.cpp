#include "app/orvane_config_app.h"

#include <QMessageBox>
#include <string>

#include "app/app_look.h"
#include "app/close_on_signal.h"
#include "app/main_frame.h"
#include "link/frame/link_settings.h"

namespace orvane::app {

COrvaneConfigApp::COrvaneConfigApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("orvane"));
    setApplicationName(QStringLiteral("orvane-config"));
    ApplyLook(*this);
}

int COrvaneConfigApp::Run() {
    // The link settings: $ORVANE_LINK_CONFIG, the user's link.conf, /etc/orvane/link.conf or
    // the one installed with the program.
    std::string error;
    if (!InitLinkSettings({}, error)) {
        QMessageBox::critical(nullptr, QStringLiteral("Orvane Config"),
                              QString::fromStdString(error));
        return 2;
    }
    // SIGTERM and SIGHUP close the window as its Close does, so it removes what it set up (its
    // link-local route). Taken over before the window exists: one that came while it was being
    // built would end the program at once and leave the route; it closes the window once the
    // event loop runs.
    CMainFrame* window = nullptr;
    const CCloseOnSignal closeOnSignal([&window] {
        if (window != nullptr)
            window->close();
    });
    CMainFrame frame(CDeviceList::Instance());
    window = &frame;
    frame.resize(CMainFrame::kStartSize);
    frame.show();
    return exec();
}

} // namespace orvane::app

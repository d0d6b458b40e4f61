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
    CMainFrame frame(CDeviceList::Instance());
    frame.resize(CMainFrame::kStartSize);
    frame.show();
    const CCloseOnSignal closeOnSignal([&frame] { frame.close(); });
    return exec();
}

} // namespace orvane::app

#pragma once
// COrvaneConfigApp: the application object. Its profile is QSettings in the per-user
// configuration folder (organisation "orvane", application "orvane-config"), holding only the
// state of the bars and of the page selector.

#include <QApplication>

namespace orvane::app {

class COrvaneConfigApp final : public QApplication {
    Q_OBJECT
public:
    COrvaneConfigApp(int& argc, char** argv);

    // Loads the link settings, opens the main window at 910 x 610 and runs until it closes.
    // Returns the exit status.
    int Run();
};

} // namespace orvane::app

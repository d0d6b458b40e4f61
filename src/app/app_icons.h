#pragma once
// The pictures of the window: freedesktop theme icons (the theme is installed with the
// program's packages) and the few the program draws itself (icons/*.svg, built in).

#include <QIcon>

namespace orvane::app {

enum class IconId {
    App,
    Progress,
    Stop,
    About,
    Search,
    AdvSearch,
    Detect,
    Serial,
    Add,
    Delete,
    DeleteAll,
    Refresh,
    AutoRefresh,
    Save,
    Open,
    Print,
    Ping,
    Capture,
    Test,
    Clear,
    Read,
    ExportCsv,
    Assign,
    PageNetwork,
    PageLog,
    PageTroubleshoot,
    Connectable,
    Unconnectable,
};

QIcon ThemeIcon(IconId id);
// The program's own icons.
QIcon AppIcon(IconId id);
// A tree item's picture for a device type: terminals, RS485 slaves (types 8 and 9) and
// unknown types look different.
QIcon DeviceTypeIcon(int deviceType);

// Selects an installed icon theme when the platform names none (a bare X or Wayland session,
// the offscreen platform of the tests).
void UseIconTheme();

} // namespace orvane::app

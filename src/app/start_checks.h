#pragma once
// What orvane-config checks of its command line and environment before it opens the window
// system: Qt aborts the program when it finds no display, and ignores options it does not know.

#include <functional>
#include <optional>
#include <string>

namespace orvane::app {

// Said, with exit status 1, when there is no display to open the window on.
inline constexpr const char* kNoDisplayMessage =
    "orvane-config needs a graphical session (DISPLAY or WAYLAND_DISPLAY); use 'orvane' on a "
    "console";

// Reads one environment variable (std::getenv, or a table in a test).
using EnvironmentLookup = std::function<const char*(const char*)>;

// The first option (an argument that begins with '-') that is neither one of the program's own
// (--help, -h, --version) nor one of Qt's application object; nothing when every one is known.
// The value of a Qt option that takes one is skipped.
std::optional<std::string> UnknownOption(int argc, const char* const* argv);

// True when the window can be opened: a display is named (DISPLAY or WAYLAND_DISPLAY, not
// empty), or the window system plugin is chosen explicitly (QT_QPA_PLATFORM or -platform).
bool HasWindowSystem(int argc, const char* const* argv, const EnvironmentLookup& getenv);

} // namespace orvane::app

#include "app/start_checks.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvane::app {
namespace {

// Qt's own options, as QGuiApplication and QApplication take them (with one or two dashes).
constexpr std::array<std::string_view, 7> kQtFlags = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "testability", "qmljsdebugger"};
// Those with a value, given as the next argument or after '='.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "qwindowgeometry", "qwindowicon",
    "qwindowtitle",    "style",
    "stylesheet",      "session",
    "display",         "name",
    "geometry",        "title",
    "dialogs",         "visual"};

bool Contains(const auto& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The option's name without its dashes and without "=value".
std::string_view OptionName(std::string_view arg) {
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    return arg.substr(0, arg.find('='));
}

} // namespace

std::optional<std::string> UnknownOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--version")
            continue;
        if (arg.size() < 2 || arg[0] != '-')
            continue; // not an option
        const std::string_view name = OptionName(arg);
        if (Contains(kQtFlags, name))
            continue;
        if (!Contains(kQtOptionsWithValue, name))
            return std::string(arg);
        if (arg.find('=') == std::string_view::npos)
            ++i; // its value
    }
    return std::nullopt;
}

bool HasWindowSystem(int argc, const char* const* argv, const EnvironmentLookup& getenv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() >= 2 && arg[0] == '-' && OptionName(arg) == "platform")
            return true;
    }
    return false;
}

} // namespace orvane::app

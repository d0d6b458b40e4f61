// orvane-config: the desktop program.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/app_help.h"
#include "app/orvane_config_app.h"
#include "app/secure_start.h"
#include "app/start_checks.h"
#include "core/version.h"

int main(int argc, char** argv) {
    // Answered before the window system is opened, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(orvane::HelpText(orvane::app::AppHelp()).c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("orvane-config %s\n", orvane::kVersion);
            return 0;
        }
    }
    // Qt would pass over an option it does not know, and abort without a display.
    if (const auto unknown = orvane::app::UnknownOption(argc, argv)) {
        std::fprintf(stderr, "orvane-config: unknown option '%s'. See 'orvane-config --help'.\n",
                     unknown->c_str());
        return 2;
    }
    if (!orvane::app::HasWindowSystem(argc, argv,
                                      [](const char* name) { return std::getenv(name); })) {
        std::fprintf(stderr, "%s\n", orvane::app::kNoDisplayMessage);
        return 1;
    }
    orvane::app::SecureStart(argc, argv);
    orvane::app::COrvaneConfigApp app(argc, argv);
    return app.Run();
}

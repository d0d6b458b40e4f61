#include "app/secure_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/auxv.h>

namespace orvane::app {

const char* const kCodeLoadingVariables[2] = {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"};

bool RunsWithRaisedRights() {
    return getauxval(AT_SECURE) != 0;
}

int DropCodeLoadingOptions(int argc, char** argv) {
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platformpluginpath") == 0 ||
            std::strcmp(argv[i], "--platformpluginpath") == 0) {
            ++i; // and its folder
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (kept < argc)
        argv[kept] = nullptr;
    return kept;
}

void SecureStart(int& argc, char** argv) {
    if (!RunsWithRaisedRights())
        return;
    for (const char* name : kCodeLoadingVariables) {
        if (std::getenv(name) != nullptr) {
            std::fprintf(stderr, "orvane-config: %s ignored: the program holds capabilities\n",
                         name);
            ::unsetenv(name);
        }
    }
    const int kept = DropCodeLoadingOptions(argc, argv);
    if (kept != argc) {
        std::fputs("orvane-config: -platformpluginpath ignored: the program holds capabilities\n",
                   stderr);
        argc = kept;
    }
}

} // namespace orvane::app

// orvane: the command-line front end.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/guarded_run.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = orvane::cli::kExitFailed;
    // RunCli guards the command itself; this catches what escapes the rest.
    if (const auto failure = orvane::CatchInternalError("orvane", [&] {
            status = orvane::cli::RunCli(args, orvane::CDeviceList::Instance());
        })) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return orvane::cli::kExitFailed;
    }
    return status;
}

#pragma once
// The commands of `orvane`. Each takes what follows its name on the command line and returns
// the exit status; results go to stdout, messages to stderr.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "registry/device_list.h"

namespace orvane::cli {

struct CommandContext {
    const GlobalOptions& options;
    CDeviceList& list;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

int RunList(CommandContext& context);
int RunShow(CommandContext& context);

// Parses a device ID argument ("%u"); false for anything else.
bool ParseDeviceId(const std::string& text, std::uint32_t& deviceId);

// Runs the whole program on `list`: options, link settings, device file, command. Returns
// the exit status.
int RunCli(const std::vector<std::string>& argv, CDeviceList& list, std::FILE* out = stdout,
           std::FILE* err = stderr);

} // namespace orvane::cli

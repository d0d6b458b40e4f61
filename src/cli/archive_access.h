#pragma once
// The archive for the commands that fill or query it: --archive URL or FILE, else the default
// SQLite file.

#include <memory>
#include <string>

#include "archive/log_archive.h"
#include "cli/commands.h"

namespace orvane::cli {

// Opens the archive at `location` (empty: the default file). On failure prints the one line
// that names the store and the cause, and returns nothing.
std::unique_ptr<LogArchive> OpenArchive(CommandContext& context, const std::string& location);

} // namespace orvane::cli

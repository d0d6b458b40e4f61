#pragma once
// The help of `orvane`: every command's synopsis, summary, options and examples. `orvane
// --help`, `orvane help COMMAND`, `orvane COMMAND --help` and the orvane(1) man page are all
// printed from it.

#include "help/help_page.h"

namespace orvane::cli {

const HelpPage& CliHelp();

} // namespace orvane::cli

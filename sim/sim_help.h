#pragma once
// The help of orvane-sim: its --help text and the orvane-sim(1) man page.

#include "help/help_page.h"

namespace orvane::sim {

const HelpPage& SimHelp();

} // namespace orvane::sim

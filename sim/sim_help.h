#pragma once
// The help of orvane-sim: its --help text and the orvane-sim(1) man page.

#include "core/help_page.h"

namespace orvane::sim {

const HelpPage& SimHelp();

} // namespace orvane::sim

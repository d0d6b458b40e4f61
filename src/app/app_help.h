#pragma once
// The help of orvane-config: its --help text and the orvane-config(1) man page. Qt-free, so
// that it is printed before any window system is opened.

#include "help/help_page.h"

namespace orvane::app {

const HelpPage& AppHelp();

} // namespace orvane::app

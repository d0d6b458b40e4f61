#pragma once
// How `set` and `apply-others` report the settings check: each refusal, or each warning not
// overridden by --force, as one line "orvane: COMMAND: <finding>" on stderr; warnings that
// --force lets through as "orvane: COMMAND: warning: <finding>".

#include <cstdio>
#include <string_view>

#include "discovery/settings_check.h"

namespace orvane::cli {

// Prints what the check found. True when the settings must not be sent: a refusal, or a
// warning without `force` (then a last line says that nothing was written and that --force
// writes the settings anyway).
bool ReportSettingsCheck(std::FILE* err, std::string_view command, const SettingsCheck& check,
                         bool force);

} // namespace orvane::cli

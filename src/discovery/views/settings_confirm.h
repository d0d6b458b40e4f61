#pragma once
// The window's side of the settings check: a refusal in the program's message box (nothing is
// sent), warnings in a question box whose Yes sends the settings anyway.

#include "discovery/settings_check.h"

class QWidget;

namespace orvane::views {

// The question under the warnings.
inline constexpr const char* kWriteAnywayQuestion = "Write the settings anyway?";

// True when the settings may be sent: the check found nothing, or only warnings and the user
// answered Yes. A refusal is shown with OK and gives false. The findings are the check's
// sentences, one a line, owned by `parent`.
bool ConfirmSettings(QWidget* parent, const SettingsCheck& check);

} // namespace orvane::views

#pragma once
// The program's message box: a warning with the caption "Orvane Config" and an OK button. The
// message stays as it is; when it ends in a result code, the code's reason is the box's
// informative text beside it.

#include <QString>

class QWidget;

namespace orvane::ui {

inline constexpr const char* kMessageCaption = "Orvane Config";

// Shows `text` owned by `parent` and returns once the user has answered it.
void WarningBox(QWidget* parent, const QString& text);

} // namespace orvane::ui

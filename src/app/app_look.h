#pragma once
// The look of the program: the Fusion style with a light, restrained palette, the icon
// theme, and the optional style sheet "Styles/orvane-config.qss" beside the program (a
// missing folder or file changes nothing).

class QApplication;

namespace orvane::app {

void ApplyLook(QApplication& app);

} // namespace orvane::app

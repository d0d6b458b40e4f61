#pragma once
// Labels that show a value (a device's ID, a pane's caption, a status line). Their accessible
// name says what the value is ("Device ID"); the value itself is the label's text and its
// accessible description, so a screen reader reads "Device ID, 701" rather than the name
// alone, and is told when the value changes.

#include <QString>

class QLabel;
class QWidget;

namespace orvane::ui {

// A label named `name` for the accessibility interface, showing no value yet.
QLabel* NewValueLabel(const QString& name, QWidget* parent);

// Shows `value` and tells the accessibility interface that it changed.
void ShowValue(QLabel* label, const QString& value);

} // namespace orvane::ui

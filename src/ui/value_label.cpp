#include "ui/value_label.h"

#include <QAccessible>
#include <QLabel>

namespace orvane::ui {

QLabel* NewValueLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAccessibleName(name);
    return label;
}

void ShowValue(QLabel* label, const QString& value) {
    if (label->text() == value && label->accessibleDescription() == value)
        return;
    label->setText(value);
    // The description change is announced by the widget itself; clients that follow values
    // rather than descriptions are told as well.
    label->setAccessibleDescription(value);
    QAccessibleValueChangeEvent event(label, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace orvane::ui

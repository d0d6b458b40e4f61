#pragma once
// Helpers the three option pages share: their edit boxes, their refusal messages, the file
// dialog behind their Browse buttons.

#include <QString>
#include <string>

class QGridLayout;
class QLineEdit;
class QWidget;

namespace orvane::views {

// An edit box for a number, `name` being its label.
QLineEdit* NumberEdit(const QString& name, QWidget* parent);

// Shows a page's refusal message (owned by the page) and puts the cursor into the field.
void RefuseField(QWidget* page, QLineEdit* field, const std::string& message);

// A save-file dialog asking before it overwrites: `filter` in Qt's form, `suffix` added to a
// name without one. On OK the chosen path goes into `target`.
void BrowseSaveFile(QWidget* page, QLineEdit* target, const QString& filter, const QString& suffix);

// The spacing every option page uses.
void SetPageSpacing(QGridLayout* grid);

} // namespace orvane::views

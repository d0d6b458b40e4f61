#pragma once
// The program's file dialogs (its own, so they look the same on every desktop). Each returns
// the path chosen, or an empty text when the user chose nothing.

#include <QString>

class QWidget;

namespace orvane::ui {

// A file to write: any name; `suffix` is added to a name typed without one.
QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& suffix, const QString& start = {});

// A file to read: an existing one.
QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& suffix);

// A folder, starting at `start`.
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);

} // namespace orvane::ui

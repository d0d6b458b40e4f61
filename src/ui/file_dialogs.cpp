/*
 * Sets up one QFileDialog on the stack per request and runs it modally through Chosen(), so each
 * function blocks its caller until the user has closed the dialog.
 */
#include "ui/file_dialogs.h"

#include <QFileDialog>

namespace orvane::ui {
namespace {

QString Chosen(QFileDialog& dialog) {
    // exec() runs its own event loop, so timers and queued calls are still handled while the
    // dialog is open.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& suffix, const QString& start) {
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    return Chosen(dialog);
}

QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& filter,
                         const QString& suffix) {
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog accept a single file that is already there.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    return Chosen(dialog);
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start) {
    QFileDialog dialog(parent, caption, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return Chosen(dialog);
}

} // namespace orvane::ui

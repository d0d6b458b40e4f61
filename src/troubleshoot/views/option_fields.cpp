/*
 * Small functions that the option pages call to build their number boxes, report a refused field,
 * pick a file and space their grids.
 */
#include "troubleshoot/views/option_fields.h"

#include <QGridLayout>
#include <QLineEdit>

#include "ui/file_dialogs.h"
#include "ui/warning_box.h"

namespace orvane::views {

QLineEdit* NumberEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(name);
    edit->setFixedWidth(90);
    return edit;
}

void RefuseField(QWidget* page, QLineEdit* field, const std::string& message) {
    ui::WarningBox(page, QString::fromStdString(message));
    // Selecting the whole text lets the next key typed replace the refused value.
    field->setFocus();
    field->selectAll();
}

void BrowseSaveFile(QWidget* page, QLineEdit* target, const QString& filter,
                    const QString& suffix) {
    const QString path =
        ui::ChooseFileToSave(page, QStringLiteral("Save As"), filter, suffix, target->text());
    // An empty path leaves the text of `target` as it was.
    if (!path.isEmpty())
        target->setText(path);
}

void SetPageSpacing(QGridLayout* grid) {
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
}

} // namespace orvane::views

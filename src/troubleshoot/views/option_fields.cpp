#include "troubleshoot/views/option_fields.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>

namespace orvane::views {

QLineEdit* NumberEdit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(name);
    edit->setFixedWidth(90);
    return edit;
}

void RefuseField(QWidget* page, QLineEdit* field, const std::string& message) {
    QMessageBox::warning(page, QStringLiteral("Orvane Config"), QString::fromStdString(message),
                         QMessageBox::Ok);
    field->setFocus();
    field->selectAll();
}

void BrowseSaveFile(QWidget* page, QLineEdit* target, const QString& filter,
                    const QString& suffix) {
    QFileDialog dialog(page, QStringLiteral("Save As"), target->text(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    target->setText(dialog.selectedFiles().front());
}

void SetPageSpacing(QGridLayout* grid) {
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
}

} // namespace orvane::views

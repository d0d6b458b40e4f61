/*
 * Turns the findings of a settings check into one answer: refusals end it at once, warnings are
 * put to the user, and a check with neither passes without a dialog.
 */
#include "discovery/views/settings_confirm.h"

#include <QMessageBox>

#include "ui/qt_text.h"
#include "ui/warning_box.h"

namespace orvane::views {
namespace {

QString Lines(const std::vector<std::string>& sentences) {
    QStringList lines;
    for (const std::string& sentence : sentences)
        lines << ui::ToQString(sentence);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool ConfirmSettings(QWidget* parent, const SettingsCheck& check) {
    // Refusals are tested first, so warnings found beside them are not shown.
    if (!check.refusals.empty()) {
        ui::WarningBox(parent, Lines(check.refusals));
        return false;
    }
    if (check.warnings.empty())
        return true;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(ui::kMessageCaption),
                    Lines(check.warnings), QMessageBox::Yes | QMessageBox::No, parent);
    box.setInformativeText(QString::fromLatin1(kWriteAnywayQuestion));
    // Enter picks No, so a hasty key press does not send the settings.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace orvane::views

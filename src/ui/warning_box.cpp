/*
 * Builds a modal warning on the stack and gives it informative text only when the message yields a
 * reason.
 */
#include "ui/warning_box.h"

#include <QMessageBox>

#include "core/result_codes.h"
#include "ui/qt_text.h"

namespace orvane::ui {

void WarningBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kMessageCaption), text,
                    QMessageBox::Ok, parent);
    const std::string message = text.toStdString();
    if (const std::string_view reason = MessageReason(message); !reason.empty())
        box.setInformativeText(ToQString(reason));
    // Its nested event loop keeps handling GUI events until answered.
    box.exec();
}

} // namespace orvane::ui

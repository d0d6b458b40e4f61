/*
 * Builds a small modal-style box with the program icon, the version in bold, one line of
 * description and an OK button that closes it. The widgets have the dialog as parent, which
 * deletes them.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/app_icons.h"
#include "core/version.h"

namespace orvane::app {

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDialog"));
    setWindowTitle(QStringLiteral("About OrvaneConfig"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon(IconId::App).pixmap(48, 48));
    icon->setAccessibleName(QStringLiteral("Program icon"));
    auto* version =
        new QLabel(QStringLiteral("OrvaneConfig Version %1").arg(QLatin1String(kVersion)), this);
    // Changes a copy of the label's own font, so family and size stay as the style set them.
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    auto* line2 = new QLabel(
        QStringLiteral("Network configuration and diagnostics for access-control terminals"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(version, 0, 1);
    layout->addWidget(line2, 1, 1);
    layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
    layout->setHorizontalSpacing(16);
    // Holds the dialog at the size its content needs, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace orvane::app

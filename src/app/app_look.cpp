/*
 * Sets the application's style, palette, icon theme, window icon and optional style sheet in one
 * pass. The resources are registered first because the window icon is read from them. The palette
 * starts from the style's own, so it is built after the style is set.
 */
#include "app/app_look.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "app/app_icons.h"

// The built-in icons live in a static library: their resources are registered by hand.
static void InitResources() {
    // The macro declares a function, so it must be used outside any namespace or the link fails.
    Q_INIT_RESOURCE(orvane_config);
}

namespace orvane::app {

void ApplyLook(QApplication& app) {
    InitResources();
    // An unavailable style gives null, and the current one then stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xf3, 0xf4, 0xf6));
    palette.setColor(QPalette::Button, QColor(0xf6, 0xf7, 0xf9));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf7, 0xfb));
    palette.setColor(QPalette::Highlight, QColor(70, 140, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xf0));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QApplication::setPalette(palette);
    UseIconTheme();
    app.setWindowIcon(AppIcon(IconId::App));

    QFile sheet(QApplication::applicationDirPath() + QStringLiteral("/Styles/orvane-config.qss"));
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

} // namespace orvane::app

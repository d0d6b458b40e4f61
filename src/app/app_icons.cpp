/*
 * Picks a QIcon for a command, a page or a device type. Theme lookups go through Themed, which
 * tries a symbolic name and then the plain one; the program's own pictures come from SVG files in
 * its resources. ThemeIcon searches a table and hands ids it does not find there to AppIcon.
 * UseIconTheme decides which theme the lookups see and has to run before them, because Themed
 * chooses between its two names at the moment of the call.
 */
#include "app/app_icons.h"

#include <QFile>
#include <QStandardPaths>

namespace orvane::app {
namespace {

struct ThemeName {
    IconId id;
    const char* name;     // a freedesktop name, symbolic variant first
    const char* fallback; // the plain name
};

// App, Progress and Serial have no row, so ThemeIcon falls through to AppIcon for them. The search
// stops at the first match: a second row for an id would have no effect.
constexpr ThemeName kThemeNames[] = {
    {IconId::Stop, "process-stop-symbolic", "process-stop"},
    {IconId::About, "help-about-symbolic", "help-about"},
    {IconId::Search, "system-search-symbolic", "system-search"},
    {IconId::AdvSearch, "edit-find-symbolic", "edit-find"},
    {IconId::Detect, "find-location-symbolic", "find-location"},
    {IconId::Add, "list-add-symbolic", "list-add"},
    {IconId::Delete, "list-remove-symbolic", "list-remove"},
    {IconId::DeleteAll, "edit-delete-symbolic", "edit-delete"},
    {IconId::Refresh, "view-refresh-symbolic", "view-refresh"},
    {IconId::AutoRefresh, "media-playlist-repeat-symbolic", "media-playlist-repeat"},
    {IconId::Save, "document-save-symbolic", "document-save"},
    {IconId::Open, "document-open-symbolic", "document-open"},
    {IconId::Print, "document-print-symbolic", "document-print"},
    {IconId::Ping, "network-transmit-receive-symbolic", "network-transmit-receive"},
    {IconId::Capture, "media-record-symbolic", "media-record"},
    {IconId::Test, "system-run-symbolic", "system-run"},
    {IconId::Clear, "edit-clear-all-symbolic", "edit-clear-all"},
    {IconId::Read, "document-properties-symbolic", "document-properties"},
    {IconId::ExportCsv, "x-office-spreadsheet-symbolic", "x-office-spreadsheet"},
    {IconId::Assign, "document-edit-symbolic", "document-edit"},
    {IconId::PageNetwork, "network-wired-symbolic", "network-wired"},
    {IconId::PageLog, "view-list-symbolic", "view-list"},
    {IconId::PageTroubleshoot, "dialog-warning-symbolic", "dialog-warning"},
    {IconId::Connectable, "network-workgroup-symbolic", "network-workgroup"},
    {IconId::Unconnectable, "network-offline-symbolic", "network-offline"},
};

QIcon Themed(const char* name, const char* fallback) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (icon.isNull())
        icon = QIcon::fromTheme(QString::fromLatin1(fallback));
    // Still null when the theme has neither name; no built-in picture takes its place here.
    return icon;
}

} // namespace

QIcon AppIcon(IconId id) {
    switch (id) {
    case IconId::Serial:
        return QIcon(QStringLiteral(":/orvane/icons/serial.svg"));
    case IconId::App:
    case IconId::Progress:
    default:
        return QIcon(QStringLiteral(":/orvane/icons/orvane-config.svg"));
    }
}

QIcon ThemeIcon(IconId id) {
    for (const auto& entry : kThemeNames) {
        if (entry.id == id)
            return Themed(entry.name, entry.fallback);
    }
    return AppIcon(id);
}

QIcon DeviceTypeIcon(int deviceType) {
    // 8 and 9 lie inside the range 1 to 17 below, so they are tested first: 8 gives the dialpad,
    // 10 the fingerprint, 0 or 18 the question mark.
    if (deviceType == 8 || deviceType == 9)
        return Themed("input-dialpad-symbolic", "input-dialpad");
    if (deviceType >= 1 && deviceType <= 17)
        return Themed("auth-fingerprint-symbolic", "auth-fingerprint");
    return Themed("dialog-question-symbolic", "dialog-question");
}

void UseIconTheme() {
    // Without a desktop's platform theme Qt looks only in its resources: add the system's
    // icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        // Appended, so the folders Qt already knows are still searched first.
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // hicolor is only the freedesktop fallback theme, so it counts as no theme chosen.
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QStringLiteral("hicolor"))
        return;
    // Adwaita is looked for in all folders before breeze. With neither installed the theme name
    // stays as it was.
    for (const char* theme : {"Adwaita", "breeze"}) {
        for (const QString& path : paths) {
            if (QFile::exists(path + QLatin1Char('/') + QString::fromLatin1(theme) +
                              QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QString::fromLatin1(theme));
                return;
            }
        }
    }
}

} // namespace orvane::app

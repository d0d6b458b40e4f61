// The Network page's Export CSV of the device list, and the status bar's notice of the
// warnings about the site after a search, advanced search or refresh, and of the events
// Auto Refresh saw.

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/app_icons.h"
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/site_warnings_dialog.h"
#include "discovery/device_list_csv.h"
#include "ui/file_dialogs.h"
#include "ui/wait_cursor.h"

namespace orvane::app {
namespace {

// Exports the device list on request and keeps a status bar button in step with two pieces of
// state, m_siteWarnings and m_watchEvents. UpdateSiteNotice runs the diagnosis and stores its
// warnings; ShowSiteNotice only redraws from what is stored, so a change in the events needs no
// new diagnosis. CreateSiteCommands has to run before either, because they use the button without
// a null test.
const QString kCsvFileFilter = QStringLiteral("CSV Files (*.csv);;All Files (*)");

std::vector<Adapter> LocalAdapters() {
    std::vector<Adapter> adapters;
    // On an error the result is an empty list, not whatever had been filled in so far.
    if (EnumerateAdapters(adapters) != 0)
        return {};
    return adapters;
}

} // namespace

// Save, Open and Print must be in m_actions already, or at() throws while the File menu is filled.
// It must also run before CreateKeyboardRoutes, which looks up the export action.
void CMainFrame::CreateSiteCommands() {
    auto* exportCsv = new QAction(ThemeIcon(IconId::ExportCsv), QStringLiteral("Export CSV"), this);
    exportCsv->setObjectName(QStringLiteral("ID_NETWORK_EXPORTCSV"));
    exportCsv->setData(ID_NETWORK_EXPORTCSV);
    const QString tip = QStringLiteral("Export the device list into a CSV file");
    exportCsv->setToolTip(tip);
    exportCsv->setStatusTip(tip);
    // Registered before the menu loop below, which fetches this action by its id like the others.
    m_actions[ID_NETWORK_EXPORTCSV] = exportCsv;
    // In the File menu (Ctrl+E) and not on the Network bar, which has no room left for it at
    // the start size.
    connect(exportCsv, &QAction::triggered, this, &CMainFrame::OnExportDeviceList,
            Qt::QueuedConnection);

    // The Network page's File menu: the device list's file commands, by name.
    m_fileMenu = new QMenu(QStringLiteral("&File"), this);
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    for (const int id : {ID_NETWORK_SAVE, ID_NETWORK_OPEN, ID_NETWORK_EXPORTCSV, ID_NETWORK_PRINT})
        m_fileMenu->addAction(m_actions.at(id));
    // Goes in front of the first menu. On an empty menu bar value(0) is null, and Qt then appends
    // the menu instead.
    menuBar()->insertMenu(menuBar()->actions().value(0), m_fileMenu);
    // Gives the new menu the visibility of the current page at once, without waiting for a page
    // change.
    ShowPageMenus();

    m_siteNotice = new QToolButton(statusBar());
    m_siteNotice->setObjectName(QStringLiteral("siteNotice"));
    m_siteNotice->setAutoRaise(true);
    m_siteNotice->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_siteNotice->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    m_siteNotice->setIconSize(QSize(16, 16));
    m_siteNotice->setToolTip(QStringLiteral("Show the warnings about this site"));
    statusBar()->addPermanentWidget(m_siteNotice);
    // Stays hidden until ShowSiteNotice has a warning or an event to show.
    m_siteNotice->hide();
    connect(m_siteNotice, &QToolButton::clicked, this, &CMainFrame::OnSiteNotice);
}

// Returns 0 on success and the writer's code otherwise; the slot below turns the code into a
// message.
int CMainFrame::ExportDeviceListCsv(const QString& path) {
    const ui::WaitCursor wait;
    return SaveDeviceListCsv(m_list, path.toStdString());
}

void CMainFrame::OnExportDeviceList() {
    const QString path = ui::ChooseFileToSave(this, QStringLiteral("Export CSV"), kCsvFileFilter,
                                              QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    const int rc = ExportDeviceListCsv(path);
    if (rc != 0)
        Message(QStringLiteral("Cannot save the CSV file: %1").arg(rc));
}

// A set m_adapters function takes the place of asking the system, here as in OnAssignAddresses, so
// both work from the same adapters.
std::vector<Adapter> CMainFrame::SiteAdapters() const {
    return m_adapters ? m_adapters() : LocalAdapters();
}

void CMainFrame::UpdateSiteNotice() {
    m_siteWarnings = DiagnoseSite(m_list, SiteAdapters());
    ShowSiteNotice();
}

// With an event "E" and 3 warnings the button reads "E | " and the text for 3 warnings; with the
// event alone it reads "E".
void CMainFrame::ShowSiteNotice() {
    QString text = SiteNoticeText(m_siteWarnings.size());
    if (!m_watchEvents.empty()) {
        text = m_siteWarnings.empty() ? m_watchEvents.front()
                                      : m_watchEvents.front() + QStringLiteral(" | ") + text;
    }
    m_siteNotice->setText(text);
    // The warning icon depends on site warnings alone, so events by themselves show the
    // information icon.
    m_siteNotice->setIcon(style()->standardIcon(
        m_siteWarnings.empty() ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning));
    // The recent events, newest first, in the tooltip too.
    QStringList recent;
    // Takes at most ten: of 12 events, indexes 0 to 9 are listed and the two oldest are left out.
    for (std::size_t i = 0; i < m_watchEvents.size() && i < 10; ++i)
        recent << m_watchEvents[i];
    m_siteNotice->setToolTip(recent.isEmpty()
                                 ? QStringLiteral("Show the warnings about this site")
                                 : QStringLiteral("Show the events and warnings about this "
                                                  "site\n") +
                                       recent.join(QLatin1Char('\n')));
    // With neither warnings nor events the button disappears, so the text set above for that case
    // is not seen.
    m_siteNotice->setVisible(!m_siteWarnings.empty() || !m_watchEvents.empty());
}

// Shows the stored warnings without a new diagnosis, so the dialog agrees with the button that was
// clicked.
void CMainFrame::OnSiteNotice() {
    CSiteWarningsDialog dialog(m_siteWarnings, {m_watchEvents.begin(), m_watchEvents.end()}, this);
    dialog.exec();
}

} // namespace orvane::app

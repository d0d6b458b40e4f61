#pragma once
// The details behind the status bar's site notice: the recent events of Auto Refresh, newest
// first, and each warning about the site found by the last search, advanced search, refresh
// or Auto Refresh cycle, with what to change.

#include <QDialog>
#include <QString>
#include <vector>

#include "discovery/site_diagnosis.h"

class QTextBrowser;

namespace orvane::app {

class CSiteWarningsDialog final : public QDialog {
    Q_OBJECT
public:
    CSiteWarningsDialog(const std::vector<SiteWarning>& warnings,
                        const std::vector<QString>& events = {}, QWidget* parent = nullptr);

    QTextBrowser* Details() const { return m_details; }

private:
    QTextBrowser* m_details = nullptr;
};

// "1 warning about this site", "2 warnings about this site".
QString SiteNoticeText(std::size_t count);

} // namespace orvane::app

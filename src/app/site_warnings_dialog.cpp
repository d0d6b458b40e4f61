#include "app/site_warnings_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace orvane::app {
namespace {

QString Html(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped();
}

} // namespace

QString SiteNoticeText(std::size_t count) {
    return count == 1 ? QStringLiteral("1 warning about this site")
                      : QStringLiteral("%1 warnings about this site").arg(count);
}

CSiteWarningsDialog::CSiteWarningsDialog(const std::vector<SiteWarning>& warnings,
                                         const std::vector<QString>& events, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CSiteWarningsDialog"));
    setWindowTitle(QStringLiteral("Site Warnings"));
    auto* heading =
        new QLabel(QStringLiteral("The last search or refresh found %1. The device list shows the "
                                  "terminals as they reported themselves.")
                       .arg(SiteNoticeText(warnings.size())),
                   this);
    heading->setWordWrap(true);
    m_details = new QTextBrowser(this);
    m_details->setObjectName(QStringLiteral("siteWarnings"));
    m_details->setOpenLinks(false);
    QString html;
    if (!events.empty()) {
        html += QStringLiteral("<p><b>Recent events</b></p><ul>");
        for (const QString& event : events)
            html += QStringLiteral("<li>%1</li>").arg(event.toHtmlEscaped());
        html += QStringLiteral("</ul>");
    }
    for (const SiteWarning& w : warnings)
        html += QStringLiteral("<p><b>%1</b><br>%2</p>").arg(Html(w.text), Html(w.advice));
    m_details->setHtml(html);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_details, 1);
    layout->addWidget(buttons);
    resize(560, 320);
}

} // namespace orvane::app

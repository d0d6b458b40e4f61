/*
 * Builds a tab widget over three option pages, each wrapped in its own scroll area, and does
 * nothing else: no option values pass through here. The constructor sets all the member pointers,
 * so the class's accessors can be used as soon as it returns.
 */
#include "troubleshoot/views/troubleshooting_option.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "troubleshoot/views/capture_option.h"
#include "troubleshoot/views/ping_option.h"
#include "troubleshoot/views/test_option.h"

namespace orvane::views {

CTroubleshootingOption::CTroubleshootingOption(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CTroubleshootingOption"));
    setAccessibleName(QStringLiteral("Troubleshooting options"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("troubleshootingTabs"));
    // The pages are made without a parent because setWidget() in addPage hands each one to its
    // scroll area, which then deletes it.
    m_pPingOption = new CPingOption;
    m_pCaptureOption = new CCaptureOption;
    m_pTestOption = new CTestOption;
    // A page scrolls rather than widen the window when its row is narrower than the page.
    const auto addPage = [this](QWidget* page, const QString& label) {
        auto* area = new QScrollArea(m_tabs);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(page);
        m_tabs->addTab(area, label);
    };
    addPage(m_pPingOption, QStringLiteral("Ping"));
    addPage(m_pCaptureOption, QStringLiteral("Packet Capture"));
    addPage(m_pTestOption, QStringLiteral("Network Test"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs);
}

} // namespace orvane::views

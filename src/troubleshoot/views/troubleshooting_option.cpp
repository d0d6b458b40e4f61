#include "troubleshoot/views/troubleshooting_option.h"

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
    m_pPingOption = new CPingOption(m_tabs);
    m_pCaptureOption = new CCaptureOption(m_tabs);
    m_pTestOption = new CTestOption(m_tabs);
    m_tabs->addTab(m_pPingOption, QStringLiteral("Ping"));
    m_tabs->addTab(m_pCaptureOption, QStringLiteral("Packet Capture"));
    m_tabs->addTab(m_pTestOption, QStringLiteral("Network Test"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_tabs);
}

} // namespace orvane::views

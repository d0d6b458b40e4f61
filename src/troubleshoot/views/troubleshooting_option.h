#pragma once
// CTroubleshootingOption: the bottom view of the Troubleshooting page, a tab control with the
// pages "Ping", "Packet Capture" and "Network Test", whose values the three commands read when
// they start. The values live in memory only: every start begins with the defaults.

#include <QWidget>

class QTabWidget;

namespace orvane::views {

class CCaptureOption;
class CPingOption;
class CTestOption;

class CTroubleshootingOption final : public QWidget {
    Q_OBJECT
public:
    explicit CTroubleshootingOption(QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return m_tabs; }
    CPingOption* PingOption() const { return m_pPingOption; }
    CCaptureOption* CaptureOption() const { return m_pCaptureOption; }
    CTestOption* TestOption() const { return m_pTestOption; }

private:
    QTabWidget* m_tabs;
    CPingOption* m_pPingOption;
    CCaptureOption* m_pCaptureOption;
    CTestOption* m_pTestOption;
};

} // namespace orvane::views

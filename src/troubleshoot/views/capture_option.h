#pragma once
// CCaptureOption: the "Packet Capture" page. The protocol filter ("All" greys TCP, UDP and
// ARP, which keep their ticks), the duration, the capture file with Browse, background mode,
// and Default, which puts every value but the chosen file back to its default.

#include <QWidget>

#include "troubleshoot/options.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orvane::views {

class CCaptureOption final : public QWidget {
    Q_OBJECT
public:
    explicit CCaptureOption(QWidget* parent = nullptr);

    void ShowValues(const CaptureOptions& options);
    // The page's values; false (after the page's message) when the duration is refused.
    [[nodiscard]] bool ReadValues(CaptureOptions& options);

    QCheckBox* AllBox() const { return m_all; }
    QCheckBox* TcpBox() const { return m_tcp; }
    QCheckBox* UdpBox() const { return m_udp; }
    QCheckBox* ArpBox() const { return m_arp; }
    QLineEdit* DurationEdit() const { return m_duration; }
    QLineEdit* FileEdit() const { return m_file; }
    QPushButton* BrowseButton() const { return m_browse; }
    QCheckBox* BackgroundBox() const { return m_background; }
    QPushButton* DefaultButton() const { return m_default; }

private:
    // The item boxes are usable only while "All" is clear.
    void EnableItems();

    QCheckBox* m_all;
    QCheckBox* m_tcp;
    QCheckBox* m_udp;
    QCheckBox* m_arp;
    QLineEdit* m_duration;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QCheckBox* m_background;
    QPushButton* m_default;
};

} // namespace orvane::views

#pragma once
// CTestOption: the "Network Test" page. The test items ("All" greys Ping, Connection and
// Data, which keep their ticks), the level, the ".test" log file with Browse, background mode,
// the capture beside the test, and Default, which puts every value but the chosen log file
// back to its default.

#include <QWidget>

#include "troubleshoot/options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace orvane::views {

class CTestOption final : public QWidget {
    Q_OBJECT
public:
    explicit CTestOption(QWidget* parent = nullptr);

    void ShowValues(const TestOptions& options);
    TestOptions ReadValues() const;

    QCheckBox* AllBox() const { return m_all; }
    QCheckBox* PingBox() const { return m_ping; }
    QCheckBox* ConnectionBox() const { return m_connection; }
    QCheckBox* DataBox() const { return m_data; }
    QComboBox* LevelBox() const { return m_level; }
    QLineEdit* LogFileEdit() const { return m_logFile; }
    QPushButton* BrowseButton() const { return m_browse; }
    QCheckBox* BackgroundBox() const { return m_background; }
    QCheckBox* PacketCaptureBox() const { return m_packetCapture; }
    QPushButton* DefaultButton() const { return m_default; }

private:
    // The item boxes are usable only while "All" is clear.
    void EnableItems();

    QCheckBox* m_all;
    QCheckBox* m_ping;
    QCheckBox* m_connection;
    QCheckBox* m_data;
    QComboBox* m_level;
    QLineEdit* m_logFile;
    QPushButton* m_browse;
    QCheckBox* m_background;
    QCheckBox* m_packetCapture;
    QPushButton* m_default;
};

} // namespace orvane::views

#pragma once
// CPingOption: the "Ping" page of the troubleshooting options. Four numbers as text (checked
// only when the Ping command reads them) and Default, which puts the defaults back.

#include <QWidget>

#include "troubleshoot/options.h"

class QLineEdit;
class QPushButton;

namespace orvane::views {

class CPingOption final : public QWidget {
    Q_OBJECT
public:
    explicit CPingOption(QWidget* parent = nullptr);

    void ShowValues(const PingOptions& options);
    // The page's values; false (after the page's message) when a field is refused.
    [[nodiscard]] bool ReadValues(PingOptions& options);

    QLineEdit* TimesEdit() const { return m_times; }
    QLineEdit* DataSizeEdit() const { return m_dataSize; }
    QLineEdit* TimeoutEdit() const { return m_timeout; }
    QLineEdit* IntervalEdit() const { return m_interval; }
    QPushButton* DefaultButton() const { return m_default; }

private:
    QLineEdit* m_times;
    QLineEdit* m_dataSize;
    QLineEdit* m_timeout;
    QLineEdit* m_interval;
    QPushButton* m_default;
};

} // namespace orvane::views

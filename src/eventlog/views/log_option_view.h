#pragma once
// CLogOptionView: the filter form under the event-log list: the Duration group (Start and End
// date pickers), the Event group (the Category list, and the Device and User boxes that filter
// the archive's rows), Apply and Reset Filter.
//
// The pickers are read directly whenever a filtering runs. The category is a member that is
// exchanged with the list only by Apply (list to member) and Reset Filter (member to list), so
// a category chosen without Apply does not take effect on a Read or a tree selection.

#include <QWidget>
#include <cstdint>
#include <optional>

#include "eventlog/event_filter.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;

namespace orvane::views {

class CLogOptionView final : public QWidget {
    Q_OBJECT
public:
    explicit CLogOptionView(QWidget* parent = nullptr);

    // The pickers' dates and times as they are now, in local time.
    LocalDateTime StartDate() const;
    LocalDateTime EndDate() const;
    // The category of the last Apply or Reset Filter.
    EventCategory Category() const { return m_category; }

    // The Device and User boxes as the archive's filter: nothing when empty; false when the
    // box holds no number (decimal, or hexadecimal with 0x).
    bool ArchiveDevice(std::optional<std::uint32_t>& id) const;
    bool ArchiveUser(std::optional<std::uint32_t>& id) const;

    // Category "All", start 2000-01-01 00:00:00, end now; written to the controls.
    void ResetFilter();

    QDateTimeEdit* StartEdit() const { return m_start; }
    QDateTimeEdit* EndEdit() const { return m_end; }
    QComboBox* CategoryBox() const { return m_categoryBox; }
    QLineEdit* DeviceBox() const { return m_deviceBox; }
    QLineEdit* UserBox() const { return m_userBox; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* ResetButton() const { return m_reset; }

signals:
    // Apply or Reset Filter has taken its values: the shown device is to be filtered again.
    void FilterRequested();

private:
    void OnApply();
    void OnReset();

    EventCategory m_category = EventCategory::All;
    QDateTimeEdit* m_start;
    QDateTimeEdit* m_end;
    QComboBox* m_categoryBox;
    QLineEdit* m_deviceBox;
    QLineEdit* m_userBox;
    QPushButton* m_apply;
    QPushButton* m_reset;
};

} // namespace orvane::views

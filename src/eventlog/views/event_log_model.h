#pragma once
// The rows of the event-log list: a table model over the filter store. It holds no object per
// row; a cell's text is made from the store only when the view asks for it (the cells being
// drawn). A filtering replaces the store's contents inside one model reset.

#include <QAbstractTableModel>

#include "eventlog/event_filter.h"

namespace orvane::views {

class EventLogModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EventLogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Filters `device`'s records (none: the list empties) into the store and shows them.
    void Filter(const LocalDateTime& start, const LocalDateTime& end, EventCategory category,
                const DeviceInfo* device);

    const EventFilterStore& Store() const { return store_; }

private:
    EventFilterStore store_;
};

} // namespace orvane::views

/*
 * Shows the filter store as a table. The model keeps no copy of the rows: the row count and each
 * cell's text are read from the store at the moment the view asks, while the captions come from
 * the shared column table. Filter is the one method here that changes the store.
 */
#include "eventlog/views/event_log_model.h"

#include <algorithm>
#include <climits>

namespace orvane::views {

EventLogModel::EventLogModel(QObject* parent) : QAbstractTableModel(parent) {}

int EventLogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // A read takes at most a few million records, far below the model's int rows.
    return static_cast<int>(std::min<std::size_t>(store_.RowCount(), INT_MAX));
}

int EventLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kEventColumnCount;
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return QString::fromStdString(
        store_.CellText(static_cast<std::size_t>(index.row()), index.column()));
}

QVariant EventLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kEventColumnCount)
        return {};
    const std::string_view caption = kEventColumns[static_cast<std::size_t>(section)].caption;
    return QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
}

void EventLogModel::Filter(const LocalDateTime& start, const LocalDateTime& end,
                           EventCategory category, const DeviceInfo* device) {
    // The store is refilled between the two reset calls, so the view drops its old indexes first
    // and asks for the new row count only once the filtering is done.
    beginResetModel();
    orvane::ApplyEventFilter(store_, start, end, category, device);
    endResetModel();
}

} // namespace orvane::views

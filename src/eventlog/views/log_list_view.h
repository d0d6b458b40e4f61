#pragma once
// CLogListView: the event-log list of the Event Log page. Its rows come from the filter store
// of its model, drawn on demand, so a log of a million records shows like a short one. Five
// columns of fixed widths (Date 150, Device ID 70, Event 250, T&A Event 80, User ID 100), not
// sortable; the device list's selection colours and flat one-pixel frame.

#include <QTableView>

#include "eventlog/views/event_log_model.h"

namespace orvane::views {

class CLogOptionView;

class CLogListView final : public QTableView {
    Q_OBJECT
public:
    explicit CLogListView(QWidget* parent = nullptr);

    EventLogModel* Model() const { return model_; }

private:
    EventLogModel* model_; // owned by this view
};

// ApplyEventFilter: `device`'s records (none: the list empties) that pass the pickers' dates
// as they are now and the category of the last Apply or Reset Filter, into the list.
void ApplyEventFilter(const CLogOptionView& options, CLogListView& list, const DeviceInfo* device);

} // namespace orvane::views

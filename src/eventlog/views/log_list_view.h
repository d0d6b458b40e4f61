#pragma once
// CLogListView: the event-log list of the Event Log page. Its rows come from the filter store
// of its model, drawn on demand, so a log of a million records shows like a short one. Five
// columns designed as Date 150, Device ID 70, Event 250, T&A Event 80, User ID 100, sharing
// the list's width in those proportions; not sortable; the device list's selection colours
// and flat one-pixel frame.

#include <QTableView>

#include "eventlog/views/archive_model.h"
#include "eventlog/views/event_log_model.h"

namespace orvane::views {

class CLogOptionView;

class CLogListView final : public QTableView {
    Q_OBJECT
public:
    explicit CLogListView(QWidget* parent = nullptr);

    EventLogModel* Model() const { return model_; }
    ArchiveModel* Archive() const { return archive_; }

    // Which of the two the list shows: a device's log (its filter store) or the archive.
    void ShowLogRows();
    void ShowArchiveRows();
    bool ShowsArchive() const { return model() == archive_; }

protected:
    bool viewportEvent(QEvent* event) override;

private:
    // Each column as wide as its caption and the texts on screen (the Event column its caption
    // only); room to spare goes to the columns in proportion to their designed widths, so the
    // rows fill the list's width without a scroll bar whenever they fit.
    void FitColumns();

    EventLogModel* model_;  // owned by this view
    ArchiveModel* archive_; // owned by this view
};

// ApplyEventFilter: `device`'s records (none: the list empties) that pass the pickers' dates
// as they are now and the category of the last Apply or Reset Filter, into the list.
void ApplyEventFilter(const CLogOptionView& options, CLogListView& list, const DeviceInfo* device);

// ApplyArchiveFilter: the archive's rows (none: the list empties) that pass the same dates and
// category and the Device and User boxes (empty: any), into the list. A box that holds no
// number, or a failed count, leaves the list empty and is returned as the error.
ArchiveStatus ApplyArchiveFilter(const CLogOptionView& options, CLogListView& list,
                                 LogArchive* archive);

} // namespace orvane::views

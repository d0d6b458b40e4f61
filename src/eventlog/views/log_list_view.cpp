#include "eventlog/views/log_list_view.h"

#include <QHeaderView>

#include "eventlog/views/log_option_view.h"
#include "ui/list_look.h"

namespace orvane::views {

CLogListView::CLogListView(QWidget* parent)
    : QTableView(parent), model_(new EventLogModel(this)), archive_(new ArchiveModel(this)) {
    setObjectName(QStringLiteral("CLogListView"));
    setAccessibleName(QStringLiteral("Event log"));
    setModel(model_);
    setSortingEnabled(false);
    ui::ApplyListLook(*this);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row has the same height, never measured per row: a million rows cost nothing
    // until drawn.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < kEventColumnCount; ++column)
        setColumnWidth(column, kEventColumns[static_cast<std::size_t>(column)].width);
}

void CLogListView::ShowLogRows() {
    if (model() != model_)
        setModel(model_);
}

void CLogListView::ShowArchiveRows() {
    if (model() != archive_)
        setModel(archive_);
}

void ApplyEventFilter(const CLogOptionView& options, CLogListView& list, const DeviceInfo* device) {
    list.ShowLogRows();
    list.Model()->Filter(options.StartDate(), options.EndDate(), options.Category(), device);
}

ArchiveStatus ApplyArchiveFilter(const CLogOptionView& options, CLogListView& list,
                                 LogArchive* archive) {
    list.ShowArchiveRows();
    const EventFilter bounds =
        MakeEventFilter(LocalToUtcSeconds(options.StartDate()),
                        LocalToUtcSeconds(options.EndDate()), options.Category());
    ArchiveQuery query;
    query.from = bounds.startBound;
    query.to = bounds.endBound;
    query.category = bounds.category;
    std::string error;
    if (!options.ArchiveDevice(query.terminal))
        error = "Device needs a number (decimal, or hexadecimal with 0x)";
    else if (!options.ArchiveUser(query.user))
        error = "User needs a number (decimal, or hexadecimal with 0x)";
    if (!error.empty()) {
        (void)list.Archive()->Show(nullptr, query).Ok();
        return ArchiveStatus{error};
    }
    return list.Archive()->Show(archive, query);
}

} // namespace orvane::views

#include "eventlog/views/log_list_view.h"

#include <QHeaderView>

#include "eventlog/views/log_option_view.h"
#include "ui/list_look.h"

namespace orvane::views {

CLogListView::CLogListView(QWidget* parent) : QTableView(parent), model_(new EventLogModel(this)) {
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

void ApplyEventFilter(const CLogOptionView& options, CLogListView& list, const DeviceInfo* device) {
    list.Model()->Filter(options.StartDate(), options.EndDate(), options.Category(), device);
}

} // namespace orvane::views

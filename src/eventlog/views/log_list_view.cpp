#include "eventlog/views/log_list_view.h"

#include <QEvent>
#include <QHeaderView>
#include <algorithm>
#include <vector>

#include "eventlog/views/log_option_view.h"
#include "ui/list_look.h"

namespace orvane::views {
namespace {

constexpr int kEventColumn = 2; // "Event", the one whose texts may be cut

} // namespace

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
    // The last column takes exactly what FitColumns gives it.
    header->setStretchLastSection(false);
    for (QAbstractItemModel* rows :
         {static_cast<QAbstractItemModel*>(model_), static_cast<QAbstractItemModel*>(archive_)})
        connect(rows, &QAbstractItemModel::modelReset, this, &CLogListView::FitColumns);
    FitColumns();
}

void CLogListView::ShowLogRows() {
    if (model() != model_) {
        setModel(model_);
        FitColumns(); // a new model gives the header its default widths
    }
}

void CLogListView::ShowArchiveRows() {
    if (model() != archive_) {
        setModel(archive_);
        FitColumns();
    }
}

void CLogListView::FitColumns() {
    // The Event column may be narrowed to its caption (its texts end in "..."); the others
    // keep their captions and the rows on screen whole.
    std::vector<int> least(kEventColumnCount);
    std::vector<int> designed(kEventColumnCount);
    for (int column = 0; column < kEventColumnCount; ++column) {
        const auto i = static_cast<std::size_t>(column);
        least[i] = ui::CaptionWidth(*this, column);
        if (column != kEventColumn)
            least[i] = std::max(least[i], sizeHintForColumn(column));
        designed[i] = kEventColumns[i].width;
    }
    ui::ShareColumnWidths(*this, std::move(least), designed);
}

bool CLogListView::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        FitColumns();
    return handled;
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

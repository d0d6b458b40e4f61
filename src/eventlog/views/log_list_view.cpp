#include "eventlog/views/log_list_view.h"

#include <QHeaderView>

#include "eventlog/views/log_option_view.h"

namespace orvane::views {

CLogListView::CLogListView(QWidget* parent) : QTableView(parent), model_(new EventLogModel(this)) {
    setObjectName(QStringLiteral("CLogListView"));
    setAccessibleName(QStringLiteral("Event log"));
    setModel(model_);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row has the same height, never measured per row: a million rows cost nothing
    // until drawn.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < kEventColumnCount; ++column)
        setColumnWidth(column, kEventColumns[static_cast<std::size_t>(column)].width);

    // Selected rows: white text on RGB(70, 140, 255); the header face RGB(220, 220, 255).
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, QColor(70, 140, 255));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    colours.setColor(QPalette::Button, QColor(220, 220, 255));
    setPalette(colours);
    header->setPalette(colours);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
}

void ApplyEventFilter(const CLogOptionView& options, CLogListView& list, const DeviceInfo* device) {
    list.Model()->Filter(options.StartDate(), options.EndDate(), options.Category(), device);
}

} // namespace orvane::views

/*
 * Gives table views a common appearance and works out column widths for them. The functions keep
 * no state: a caller can measure captions with CaptionWidth, use the results as least widths and
 * pass them to ShareColumnWidths. That one reads the viewport's width at the time of the call, so
 * it has to run again after a resize to fit the new width.
 */
#include "ui/list_look.h"

#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QTableView>
#include <numeric>

namespace orvane::ui {

void ApplyListLook(QTableView& view) {
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setShowGrid(false);
    view.setWordWrap(false);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    QHeaderView* header = view.horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    QPalette colours = view.palette();
    // The inactive group gets the same colours, so a selection looks alike when the window loses
    // the focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, QColor(70, 140, 255));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    colours.setColor(QPalette::Button, QColor(220, 220, 255));
    view.setPalette(colours);
    header->setPalette(colours);
    view.setFrameShape(QFrame::Box);
    view.setFrameShadow(QFrame::Plain);
}

int CaptionWidth(const QTableView& view, int column) {
    const QHeaderView* header = view.horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = column;
    option.text = view.model()->headerData(column, Qt::Horizontal).toString();
    // SortDown stands for either direction, since only the room for the arrow counts here.
    option.sortIndicator =
        header->isSortIndicatorShown() && header->sortIndicatorSection() == column
            ? QStyleOptionHeader::SortDown
            : QStyleOptionHeader::None;
    return header->style()
        ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
        .width();
}

void ShareColumnWidths(QTableView& view, std::vector<int> least, std::span<const int> designed) {
    const int spare = view.viewport()->width() - std::accumulate(least.begin(), least.end(), 0);
    const int weights = std::accumulate(designed.begin(), designed.end(), 0);
    if (spare > 0 && weights > 0 && !least.empty()) {
        int given = 0;
        for (std::size_t i = 0; i + 1 < least.size() && i < designed.size(); ++i) {
            // Division rounds down. For spare 200 and designed 1, 1, 1 the first two columns get
            // 66 each, and the last gets 200 - 132 = 68.
            const int share = spare * designed[i] / weights;
            least[i] += share;
            given += share;
        }
        least.back() += spare - given;
    }
    for (std::size_t i = 0; i < least.size(); ++i)
        view.setColumnWidth(static_cast<int>(i), least[i]);
}

} // namespace orvane::ui

#include "ui/list_look.h"

#include <QHeaderView>
#include <QTableView>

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

} // namespace orvane::ui

/*
 * A list widget for output text, set up once in the constructor for look and behaviour.
 * AppendOutputLine builds on AddLine and then moves the selection and the view to the end.
 */
#include "troubleshoot/views/log_list_box.h"

#include <QFontDatabase>

namespace orvane::views {

CLogListBox::CLogListBox(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("CLogListBox"));
    setAccessibleName(QStringLiteral("Output"));
    setSortingEnabled(false);
    // Lets the view measure one row and use its size for the others, which keeps long lists quick;
    // it relies on rows of equal height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Transcripts line up in columns like a console's.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // The device list's colours: white text on RGB(70, 140, 255), a flat frame.
    QPalette colours = palette();
    // Inactive is set as well, so the selected line keeps its colours when the window loses the
    // focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, QColor(70, 140, 255));
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(colours);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
}

void CLogListBox::AppendOutputLine(const QString& line) {
    AddLine(line);
    setCurrentRow(count() - 1);
    scrollToBottom();
}

void CLogListBox::AddLine(const QString& line) {
    addItem(line);
}

QString CLogListBox::LineAt(int row) const {
    const QListWidgetItem* entry = item(row);
    // A row outside the list has no item and gives an empty string, the same as an empty line.
    return entry ? entry->text() : QString();
}

} // namespace orvane::views

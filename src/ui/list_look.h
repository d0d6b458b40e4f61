#pragma once
// The look the program's lists share: whole rows selected, read only, no grid and no row
// numbers, rows one line high, captions on the left; selected rows white on RGB(70, 140, 255)
// and the header face RGB(220, 220, 255), in a plain box. Columns that share the rows' width
// between them.

#include <span>
#include <vector>

class QTableView;

namespace orvane::ui {

void ApplyListLook(QTableView& view);

// The width column `column`'s caption needs; the header keeps room for the sort arrow in the
// sorted column only.
int CaptionWidth(const QTableView& view, int column);

// Gives the columns the widths `least` (one per column) and shares the room the rows have
// beyond them out in proportion to `designed`, the last column taking what rounding leaves,
// so the columns fill the rows' width exactly. Narrower rows keep `least` (and scroll).
void ShareColumnWidths(QTableView& view, std::vector<int> least, std::span<const int> designed);

} // namespace orvane::ui

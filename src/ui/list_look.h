#pragma once
// The look the program's lists share: whole rows selected, read only, no grid and no row
// numbers, rows one line high, captions on the left; selected rows white on RGB(70, 140, 255)
// and the header face RGB(220, 220, 255), in a plain box.

class QTableView;

namespace orvane::ui {

void ApplyListLook(QTableView& view);

} // namespace orvane::ui

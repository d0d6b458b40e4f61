#pragma once
// Check boxes of tree items for the accessibility interface. Qt's own tree items report
// whether they are checked, but not a partial check, and their Toggle action selects the row.
// A tree given here has items of its own kind: they report checkable, checked and partly
// checked, their Toggle flips the check box (as Space on the focused item does) and their
// Set Focus action makes them the current item.

#include <Qt>

class QTreeView;
class QTreeWidgetItem;

namespace orvane::ui {

// Gives `tree`'s items the accessible check boxes above; call it once the tree is made, before
// a reader is given it. Its model's check state changes are announced to readers.
void ExposeItemCheckBoxes(QTreeView* tree);

// A group item's check state from its children: checked when every child is, unchecked when none
// is, partly checked between. The children's own children do not count.
Qt::CheckState GroupCheckState(const QTreeWidgetItem* group);

} // namespace orvane::ui

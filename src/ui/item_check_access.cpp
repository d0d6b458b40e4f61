/*
 * Replaces the accessibility interface of chosen tree views with one that presents header cells
 * and item cells as a flat list of children. ExposeItemCheckBoxes marks a tree with a property,
 * and the factory makes a TreeAccess for marked trees, which in turn makes cell interfaces when
 * they are asked for. Those are registered with QAccessible and remembered by id, so a reader gets
 * the same object for the same cell. Changes run the other way: the model's dataChanged signal
 * becomes state change events for cells a reader already knows. GroupCheckState stands apart and
 * only computes a value.
 */
#include "ui/item_check_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QTreeWidgetItem>
#include <vector>

namespace orvane::ui {
namespace {

constexpr char kCheckBoxesProperty[] = "orvaneItemCheckBoxes";

// The rows on screen in the tree's order, expanded branches included.
std::vector<QModelIndex> ShownRows(const QTreeView* tree) {
    std::vector<QModelIndex> rows;
    const QAbstractItemModel* model = tree->model();
    if (model == nullptr)
        return rows;
    // indexBelow() goes to the next visible row, down into expanded branches and back out, and
    // gives an invalid index after the last one, which ends the loop.
    for (QModelIndex row = model->index(0, 0, tree->rootIndex()); row.isValid();
         row = tree->indexBelow(row))
        rows.push_back(row);
    return rows;
}

int ColumnCount(const QTreeView* tree) {
    return tree->model() ? tree->model()->columnCount(tree->rootIndex()) : 0;
}

QRect GlobalRect(const QWidget* widget, const QRect& local) {
    return local.translated(widget->mapToGlobal(QPoint(0, 0)));
}

// A column's header cell. The tree's own events count the header's cells first, shown or
// not, so they are the tree's first children here too.
class HeaderCellAccess : public QAccessibleInterface {
public:
    HeaderCellAccess(QTreeView* tree, int column) : m_tree(tree), m_column(column) {}

    // The column is checked against the current count on each call, because the model can lose
    // columns while the cell's interface stays in m_headers; it then merely turns invalid.
    bool isValid() const override { return m_tree != nullptr && m_column < ColumnCount(m_tree); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_tree ? m_tree->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_tree);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid())
            return {};
        return m_tree->model()->headerData(m_column, Qt::Horizontal).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QHeaderView* header = isValid() ? m_tree->header() : nullptr;
        if (header == nullptr || header->isHidden())
            return {};
        return GlobalRect(header->viewport(),
                          QRect(header->sectionViewportPosition(m_column), 0,
                                header->sectionSize(m_column), header->height()));
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !isValid() || m_tree->header()->isHidden();
        return state;
    }

private:
    QPointer<QTreeView> m_tree;
    int m_column;
};

// One cell of a row, its check box included.
class ItemAccess : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccess(QTreeView* tree, const QModelIndex& index) : m_tree(tree), m_index(index) {}

    bool isValid() const override { return m_tree != nullptr && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_tree ? m_tree->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The tree is the parent of a nested row's cells too, since the children are one flat list;
    // this must agree with TreeAccess::indexOfChild().
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_tree);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QVariant own = m_index.data(Qt::AccessibleTextRole);
            return own.isValid() ? own.toString() : m_index.data(Qt::DisplayRole).toString();
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        return isValid() ? GlobalRect(m_tree->viewport(), m_tree->visualRect(m_index)) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        const QRect shown = GlobalRect(m_tree, m_tree->rect());
        // A cell scrolled out of view, or inside a collapsed branch, where visualRect() is empty,
        // does not meet the tree's rectangle and is reported as invisible.
        state.invisible = !shown.intersects(rect());
        const Qt::ItemFlags flags = m_index.flags();
        state.disabled = !(flags & Qt::ItemIsEnabled);
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = m_tree->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = m_tree->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        state.selected = m_tree->selectionModel()->isSelected(m_index);
        state.focused = m_tree->currentIndex() == m_index;
        if (Checkable()) {
            state.checkable = true;
            const Qt::CheckState check = CheckState();
            state.checked = check == Qt::Checked;
            state.checkStateMixed = check == Qt::PartiallyChecked;
        }
        // Child rows hang on column 0 in a tree view, so only the first cell of a row reports
        // expansion.
        if (m_index.column() == 0 && m_index.model()->hasChildren(m_index)) {
            state.expandable = true;
            state.expanded = m_tree->isExpanded(m_index);
            state.collapsed = !state.expanded;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the caller gets a void pointer and reads it as the action interface, a
        // second base that lies at another address than the start of this object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        // Toggle first: it is what a reader's default action on a check box does.
        return {toggleAction(), setFocusAction()};
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == toggleAction() && Checkable())
            return {QStringLiteral("Space")};
        return {};
    }
    void doAction(const QString& action) override {
        if (!isValid())
            return;
        if (action == setFocusAction()) {
            m_tree->setCurrentIndex(m_index);
        } else if (action == toggleAction()) {
            // A cell without a check box keeps a selection toggle, applied to the whole row; with
            // NoSelection the action does nothing.
            if (Checkable())
                ToggleCheck();
            else if (m_tree->selectionMode() != QAbstractItemView::NoSelection)
                m_tree->selectionModel()->select(m_index, QItemSelectionModel::Toggle |
                                                              QItemSelectionModel::Rows);
        }
    }

    const QPersistentModelIndex& Index() const { return m_index; }

private:
    bool Checkable() const {
        // Both tests are needed: a QTreeWidgetItem carries the checkable flag by default, yet has
        // no box until a check state is set.
        return (m_index.flags() & Qt::ItemIsUserCheckable) &&
               m_index.data(Qt::CheckStateRole).isValid();
    }
    Qt::CheckState CheckState() const {
        return static_cast<Qt::CheckState>(m_index.data(Qt::CheckStateRole).toInt());
    }
    // The next state as a click on the box gives it: a box the user may set partly checked
    // goes round all three, any other between checked and unchecked, a partly checked one to
    // checked.
    void ToggleCheck() {
        const Qt::CheckState now = CheckState();
        Qt::CheckState next = now == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        // The states are numbered unchecked 0, partly checked 1 and checked 2, so with the
        // tristate flag 0 goes to 1, 1 goes to 2, and 2 gives 3 % 3 = 0.
        if (m_index.flags() & Qt::ItemIsUserTristate)
            next = static_cast<Qt::CheckState>((now + 1) % 3);
        // The change goes through the model, whose dataChanged signal then tells the views and, by
        // the connection in ExposeItemCheckBoxes, the readers.
        m_tree->model()->setData(m_index, next, Qt::CheckStateRole);
    }

    QPointer<QTreeView> m_tree;
    // Persistent, so the cell follows its row when others are inserted or removed above it, and
    // becomes invalid when the row itself goes.
    QPersistentModelIndex m_index;
};

// The tree with its header cells and the cells of its shown rows as children, row by row.
class TreeAccess : public QAccessibleWidget {
public:
    explicit TreeAccess(QTreeView* tree) : QAccessibleWidget(tree, QAccessible::Tree) {}
    ~TreeAccess() override {
        // The registered interfaces live in QAccessible's cache, and the ids held here are this
        // class's only record of them, so they are deleted along with the tree's interface.
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
        for (const QAccessible::Id id : std::as_const(m_headers))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        const int columns = ColumnCount(Tree());
        // The header counts as one extra row: with 2 columns and 3 shown rows that is 2 * (1 + 3)
        // = 8 children.
        return columns * (1 + static_cast<int>(ShownRows(Tree()).size()));
    }

    QAccessibleInterface* child(int index) const override {
        const int columns = ColumnCount(Tree());
        if (index < 0 || columns == 0)
            return nullptr;
        if (index < columns)
            return HeaderCell(index);
        const std::vector<QModelIndex> rows = ShownRows(Tree());
        // Integer division finds the row, less one for the header. With 2 columns, index 5 gives
        // row 5 / 2 - 1 = 1 and column 5 % 2 = 1. An index past the last row yields null.
        const auto row = static_cast<std::size_t>(index / columns - 1);
        return row < rows.size() ? Item(rows[row].siblingAtColumn(index % columns)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        const int columns = ColumnCount(Tree());
        // Header cells are compared by identity with the interfaces made so far; one that
        // HeaderCell() did not make cannot be a child of this tree.
        if (child->role() == QAccessible::ColumnHeader) {
            for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
                if (QAccessible::accessibleInterface(it.value()) == child)
                    return it.key();
            }
            return -1;
        }
        const auto* item = dynamic_cast<const ItemAccess*>(child);
        if (item == nullptr)
            return -1;
        const QModelIndex index = item->Index();
        const std::vector<QModelIndex> rows = ShownRows(Tree());
        for (std::size_t row = 0; row < rows.size(); ++row) {
            // The inverse of child(): row 1, column 1 of 2 columns gives (1 + 1) * 2 + 1 = 5. The
            // shown rows are column 0 indexes, so the cell's index is moved to column 0 to
            // compare.
            if (rows[row] == index.siblingAtColumn(0))
                return (static_cast<int>(row) + 1) * columns + index.column();
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = Tree()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = Tree()->indexAt(at);
        return index.isValid() ? Item(index) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = Tree()->currentIndex();
        return current.isValid() && Tree()->hasFocus() ? Item(current) : nullptr;
    }

    // The interface of the cell at `index`, made once while the cell lives.
    ItemAccess* Item(const QModelIndex& index) const {
        // Cleaning up first keeps the table from growing each time a tree is refilled. It can
        // delete interfaces, so pointers to cells of removed rows must not be kept across a call.
        DropGoneItems();
        const QPersistentModelIndex key(index);
        if (const auto found = m_items.constFind(key); found != m_items.cend())
            return static_cast<ItemAccess*>(QAccessible::accessibleInterface(found.value()));
        auto* item = new ItemAccess(Tree(), index);
        m_items.insert(key, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    // The interface of the cell at `index` when a reader has been given one.
    ItemAccess* KnownItem(const QModelIndex& index) const {
        // Makes nothing, unlike Item(), so a change to a large tree does not create an interface
        // for each cell it touches.
        const auto found = m_items.constFind(QPersistentModelIndex(index));
        return found == m_items.cend()
                   ? nullptr
                   : static_cast<ItemAccess*>(QAccessible::accessibleInterface(found.value()));
    }

private:
    QTreeView* Tree() const { return static_cast<QTreeView*>(widget()); }

    QAccessibleInterface* HeaderCell(int column) const {
        if (const auto found = m_headers.constFind(column); found != m_headers.cend())
            return QAccessible::accessibleInterface(found.value());
        auto* cell = new HeaderCellAccess(Tree(), column);
        m_headers.insert(column, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    // Cells whose rows were removed (a tree built again) are let go.
    void DropGoneItems() const {
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it.key().isValid()) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_items.erase(it);
        }
    }

    // Mutable because QAccessibleInterface asks for children through const methods, which fill
    // these tables on demand.
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_items;
    mutable QHash<int, QAccessible::Id> m_headers;
};

QAccessibleInterface* CheckTreeFactory(const QString&, QObject* object) {
    auto* tree = qobject_cast<QTreeView*>(object);
    // Returning null leaves other objects and unmarked trees to the factories Qt asks next.
    if (tree == nullptr || !tree->property(kCheckBoxesProperty).toBool())
        return nullptr;
    return new TreeAccess(tree);
}

} // namespace

// The tree needs its model by now, as the signal is connected to that very object and a model set
// later is not followed. Each call adds a connection, so make one call per tree.
void ExposeItemCheckBoxes(QTreeView* tree) {
    // The factory serves every marked tree of the program, so the static's initialiser installs it
    // on the first call only.
    static const bool installed = [] {
        QAccessible::installFactory(&CheckTreeFactory);
        return true;
    }();
    (void)installed;
    // Must come before the interface is asked for below, since the factory reads this property to
    // decide.
    tree->setProperty(kCheckBoxesProperty, true);
    // Setting a widget's name or showing it has made its interface already: that one goes,
    // and the next to ask gets the tree's own.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(tree);
    if (made != nullptr && dynamic_cast<TreeAccess*>(made) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // A reader that was given an item is told when its check box changes.
    QObject::connect(
        tree->model(), &QAbstractItemModel::dataChanged, tree,
        [tree](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
            // An empty role list means that any role may have changed, so it is handled like a
            // check state change.
            if (!QAccessible::isActive() ||
                (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole)))
                return;
            const auto* access =
                dynamic_cast<const TreeAccess*>(QAccessible::queryAccessibleInterface(tree));
            if (access == nullptr)
                return;
            for (int row = first.row(); row <= last.row(); ++row) {
                for (int column = first.column(); column <= last.column(); ++column) {
                    ItemAccess* item =
                        access->KnownItem(first.siblingAtRow(row).siblingAtColumn(column));
                    if (item == nullptr)
                        continue;
                    QAccessible::State changed;
                    // These bits say which states may have changed, not their new values; a reader
                    // fetches those through state().
                    changed.checked = true;
                    changed.checkStateMixed = true;
                    QAccessibleStateChangeEvent event(item, changed);
                    QAccessible::updateAccessibility(&event);
                }
            }
        });
}

Qt::CheckState GroupCheckState(const QTreeWidgetItem* group) {
    int checked = 0;
    for (int i = 0; i < group->childCount(); ++i) {
        if (group->child(i)->checkState(0) == Qt::Checked)
            ++checked;
    }
    // Tested first so that a group without children, where 0 equals childCount() too, comes out
    // unchecked. With 3 children, 2 checked ones give partly checked.
    if (checked == 0)
        return Qt::Unchecked;
    return checked == group->childCount() ? Qt::Checked : Qt::PartiallyChecked;
}

} // namespace orvane::ui

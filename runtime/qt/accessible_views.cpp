/*
 * Replaces Qt's accessible interfaces for top-level windows and for the report list. For the list,
 * ListTable presents the view as a table of its shown columns, but numbers its children as
 * QTableView does in the events it sends. It makes ListCell objects only when asked for one and
 * keeps their registered ids in a map keyed by model row and column. A cell stores just a guarded
 * view pointer and its model coordinates, and reads its text, rect and state from the view and
 * model on each call, so a cell whose row has gone reads as invalid. Model changes other than data
 * changes drop every cached cell.
 */
#include "runtime/qt/accessible_views.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <map>
#include <utility>

#include "runtime/qt/progress_delegate.h"

namespace quillet {
namespace {

// Puts `replacement` in the place of the interface Qt made, or would make, for its object.
void ReplaceInterface(QObject* object, QAccessibleInterface* replacement) {
    // The old interface is deleted before the new one is registered, so later lookups for the
    // object reach the replacement. Once registered, the interface belongs to Qt's accessibility
    // cache.
    if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(object)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
    }
    QAccessible::registerAccessibleInterface(replacement);
}

// The model columns `view` shows, in the order it shows them.
QList<int> ShownColumns(const QTableView* view) {
    QList<int> shown;
    if (!view || !view->model()) return shown;
    const QHeaderView* header = view->horizontalHeader();
    // Walks visual positions and maps each to its logical (model) column, so a column the user
    // dragged is listed where it is shown. Hidden columns are skipped, so entry i of the result is
    // the table's column i.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!view->isColumnHidden(column)) shown.push_back(column);
    }
    return shown;
}

// Declared ahead because ListCell needs its table as parent and table before ListTable is defined.
QAccessibleInterface* TableOf(const QTableView* view);

// A cell of the list, or the header of its column (row -1), read from the model when asked.
class ListCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    // QPointer turns view_ to null when the view is destroyed, so every method that reaches the
    // view checks isValid or view_ first.
    ListCell(QTableView* view, int row, int column) : view_(view), row_(row), column_(column) {}

    const QTableView* View() const { return view_; }
    int Row() const { return row_; }
    int Column() const { return column_; }

    // Row -1, the header, passes the row test. A column hidden after the cell was made makes the
    // cell invalid until the column is shown again.
    bool isValid() const override {
        const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
        return model && row_ < model->rowCount(view_->rootIndex()) &&
               column_ < model->columnCount(view_->rootIndex()) && !view_->isColumnHidden(column_);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return TableOf(view_); }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QAccessible::Role role() const override {
        return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    // Only body cells answer as table cells; the header cell (row -1) is a plain ColumnHeader with
    // no cell interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface && row_ >= 0) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (row_ < 0) {
            return t == QAccessible::Name
                       ? view_->model()->headerData(column_, Qt::Horizontal).toString()
                       : QString();
        }
        const QModelIndex index = Index();
        if (t == QAccessible::Description) return index.data(Qt::ToolTipRole).toString();
        if (t != QAccessible::Name) return {};
        // A progress column paints a figure rather than its display text, so the name comes from
        // the delegate to match what is drawn.
        if (const auto* progress =
                qobject_cast<const ProgressDelegate*>(view_->itemDelegateForColumn(column_))) {
            return progress->ShownText(index);
        }
        return index.data(Qt::DisplayRole).toString();
    }

    QRect rect() const override {
        if (!isValid() || !view_->isVisible()) return {};
        if (row_ < 0) {
            const QHeaderView* header = view_->horizontalHeader();
            if (header->isHidden()) return {};
            // The section's position is in the header viewport's coordinates; mapping that point
            // to global gives the screen rect assistive tools expect.
            const QPoint left(header->sectionViewportPosition(column_), 0);
            return {header->viewport()->mapToGlobal(left),
                    QSize(header->sectionSize(column_), header->height())};
        }
        const QRect cell = view_->visualRect(Index());
        return {view_->viewport()->mapToGlobal(cell.topLeft()), cell.size()};
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (row_ < 0) return state;
        const QModelIndex index = Index();
        // A row scrolled out of the viewport still exists in the model, so it is marked offscreen
        // rather than invalid.
        if (!view_->viewport()->rect().intersects(view_->visualRect(index))) state.offscreen = true;
        if (view_->selectionMode() != QAbstractItemView::NoSelection) {
            state.selectable = true;
            state.focusable = true;
        }
        state.selected = isSelected();
        state.focused = view_->hasFocus() && view_->currentIndex() == index;
        return state;
    }

    bool isSelected() const override {
        return isValid() && row_ >= 0 && view_->selectionModel() &&
               view_->selectionModel()->isSelected(Index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // The position among shown columns, not the model column. The column is never hidden here
    // while the cell is valid, so it is found.
    int columnIndex() const override {
        return static_cast<int>(ShownColumns(view_).indexOf(column_));
    }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return TableOf(view_); }

  private:
    // Only called after isValid, which guarantees the view and model exist.
    QModelIndex Index() const { return view_->model()->index(row_, column_, view_->rootIndex()); }

    QPointer<QTableView> view_;
    int row_;
    int column_;
};

// The list as a table of its shown columns. Its children are numbered as QTableView numbers
// them in the focus and selection events it sends, so that an event names the right cell:
// model row r (-1 for the header) and column c are child (r + 1) * (columns + 1) + c + 1,
// where child 0 and the first child of each row stand for the corner and the row headers.
// Those, and the cells of hidden columns, are empty places: no child is there.
class ListTable : public QAccessibleObject, public QAccessibleTableInterface {
  public:
    explicit ListTable(QTableView* view) : QAccessibleObject(view) {}
    ~ListTable() override { DropCells(); }

    // QAccessibleObject holds the view as object(); it is null once the view is gone.
    QTableView* View() const { return static_cast<QTableView*>(object()); }

    /// The cell of model row `row` (-1: the header) and model column `column`.
    QAccessibleInterface* CellFor(int row, int column) const {
        // A cached id is reused only while Qt still has an interface for it. If that interface has
        // been deleted, the stale entry is erased and a new cell is made, registered and cached.
        // cells_ is mutable because this runs from const queries.
        const std::pair key(row, column);
        if (auto found = cells_.find(key); found != cells_.end()) {
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(found->second)) {
                return cell;
            }
            cells_.erase(found);
        }
        auto* cell = new ListCell(View(), row, column);
        cells_[key] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }

    QAccessible::Role role() const override { return QAccessible::Table; }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QTableView* view = View();
        if (!view) {
            state.invalid = true;
            return state;
        }
        state.focusable = view->focusPolicy() != Qt::NoFocus;
        state.focused = view->hasFocus();
        state.invisible = !view->isVisible();
        state.disabled = !view->isEnabled();
        return state;
    }

    QString text(QAccessible::Text t) const override {
        const QTableView* view = View();
        if (!view) return {};
        if (t == QAccessible::Name) return view->accessibleName();
        if (t == QAccessible::Description) return view->accessibleDescription();
        return {};
    }

    QRect rect() const override {
        const QTableView* view = View();
        if (!view || !view->isVisible()) return {};
        return {view->mapToGlobal(QPoint(0, 0)), view->size()};
    }

    QAccessibleInterface* parent() const override {
        const QTableView* view = View();
        return view ? QAccessible::queryAccessibleInterface(view->parentWidget()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const QTableView* view = View();
        if (!view) return nullptr;
        const QModelIndex current = view->currentIndex();
        if (!current.isValid() || view->isColumnHidden(current.column())) return nullptr;
        return CellFor(current.row(), current.column());
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QTableView* view = View();
        if (!view) return nullptr;
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
        if (!index.isValid() || view->isColumnHidden(index.column())) return nullptr;
        return CellFor(index.row(), index.column());
    }

    // Counts the corner and row-header places as well. For example, 10 rows and 3 model columns
    // give (10 + 1) * (3 + 1) = 44.
    int childCount() const override { return (rowCount() + 1) * (ModelColumns() + 1); }

    // Stride 4 for 3 model columns: child 5 gives row 5 / 4 - 1 = 0 and column 5 % 4 - 1 = 0, the
    // first body cell. Child 3 gives row -1 and column 2, the header of model column 2. Child 4
    // gives column -1, a row-header place, so it returns null.
    QAccessibleInterface* child(int index) const override {
        const int stride = ModelColumns() + 1;
        if (index < 0 || index >= childCount()) return nullptr;
        const int row = index / stride - 1;
        const int column = index % stride - 1;
        if (column < 0 || View()->isColumnHidden(column)) return nullptr;
        return CellFor(row, column);
    }

    // The inverse of child(). Model row 0, column 0 with 3 model columns gives 1 * 4 + 0 + 1 = 5.
    // A cell of another view, or an invalid one, is not a child.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const ListCell*>(child);
        if (!cell || cell->View() != View() || !cell->isValid()) return -1;
        return (cell->Row() + 1) * (ModelColumns() + 1) + cell->Column() + 1;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }

    // Here column means the position among shown columns and is mapped to the model column. Rows
    // are model rows, so the header row is not reachable this way.
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QList<int> shown = ShownColumns(View());
        if (row < 0 || row >= rowCount() || column < 0 || column >= shown.size()) return nullptr;
        return CellFor(row, shown[column]);
    }

    int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }

    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        const QTableView* view = View();
        if (!view || !view->selectionModel()) return cells;
        // The selection model also reports indexes in hidden columns; those have no child here and
        // are left out.
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
            if (!view->isColumnHidden(index.column())) {
                cells.push_back(CellFor(index.row(), index.column()));
            }
        }
        return cells;
    }

    QString columnDescription(int column) const override {
        const QList<int> shown = ShownColumns(View());
        if (column < 0 || column >= shown.size()) return {};
        return View()->model()->headerData(shown[column], Qt::Horizontal).toString();
    }
    QString rowDescription(int /*row*/) const override { return {}; }

    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return static_cast<int>(ShownColumns(View()).size()); }

    int rowCount() const override {
        const QTableView* view = View();
        return view && view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
    }

    QList<int> selectedColumns() const override {
        QList<int> columns;
        for (int c = 0; c < columnCount(); ++c) {
            if (isColumnSelected(c)) columns.push_back(c);
        }
        return columns;
    }

    QList<int> selectedRows() const override {
        QList<int> rows;
        for (int r = 0; r < rowCount(); ++r) {
            if (isRowSelected(r)) rows.push_back(r);
        }
        return rows;
    }

    // The table column is mapped through the shown columns before the selection model, which works
    // in model columns, is asked.
    bool isColumnSelected(int column) const override {
        const QList<int> shown = ShownColumns(View());
        const QTableView* view = View();
        return column >= 0 && column < shown.size() && view->selectionModel() &&
               view->selectionModel()->isColumnSelected(shown[column], view->rootIndex());
    }

    bool isRowSelected(int row) const override {
        const QTableView* view = View();
        return view && view->selectionModel() &&
               view->selectionModel()->isRowSelected(row, view->rootIndex());
    }

    // The row becomes the current one too, as a click makes it: the list's commands act on it.
    bool selectRow(int row) override {
        QTableView* view = View();
        if (!view || row < 0 || row >= rowCount() ||
            view->selectionMode() == QAbstractItemView::NoSelection) {
            return false;
        }
        view->selectRow(row);
        return true;
    }

    bool unselectRow(int row) override {
        // isRowSelected has already checked the view and its selection model, so both exist below.
        if (!isRowSelected(row)) return false;
        QTableView* view = View();
        // With the Rows flag, one index in column 0 deselects the whole row.
        view->selectionModel()->select(view->model()->index(row, 0, view->rootIndex()),
                                       QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }

    // The list selects whole rows, never a column.
    bool selectColumn(int /*column*/) override { return false; }
    bool unselectColumn(int /*column*/) override { return false; }

    // A DataChanged event keeps the cells, because each place still names the same item.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // Rows or columns moved: a cell kept for a place may now show another song.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) DropCells();
    }

  private:
    int ModelColumns() const {
        const QTableView* view = View();
        return view && view->model() ? view->model()->columnCount(view->rootIndex()) : 0;
    }

    void DropCells() {
        // Deleting the registered ids removes the interfaces from Qt's cache, so CellFor will not
        // revive them from a stale id.
        for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    /// The cells made so far, by model row and column, for the ids assistive technology holds.
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

// Returns whatever interface is registered for the view: a ListTable once MakeAccessibleList has
// run. The const_cast is needed because the query takes a non-const object.
QAccessibleInterface* TableOf(const QTableView* view) {
    return view ? QAccessible::queryAccessibleInterface(const_cast<QTableView*>(view)) : nullptr;
}

QList<QAccessibleInterface*> ListCell::columnHeaderCells() const {
    // The cast fails when the view's interface is not a ListTable; the cell then reports no
    // header.
    const auto* table = dynamic_cast<const ListTable*>(TableOf(view_));
    if (!table || !isValid()) return {};
    return {table->CellFor(-1, column_)};
}

}  // namespace

void MakeAccessibleWindow(QWidget* window) {
    // Registered with the Window role, so AT-SPI sees a frame; the name still comes from the
    // widget.
    ReplaceInterface(window, new QAccessibleWidget(window, QAccessible::Window));
}

void MakeAccessibleList(QTableView* view) {
    // The view becomes the table's object(), so queries about the view, its cells and its events
    // all go through this table.
    ReplaceInterface(view, new ListTable(view));
}

}  // namespace quillet

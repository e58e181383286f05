/*
 * Carries changes to a ReportList, which may come from any thread, to Qt views on this model's own
 * thread. The constructor takes the list's current shape as already announced, then installs an
 * observer that only posts work. Structural changes later run Sync, which compares the generation
 * and row count against what views were last told. Cell, mark and note changes become single-cell
 * dataChanged signals. Progress changes are gathered under their own mutex by QueueProgress and
 * announced together by FlushProgress, and shownRows_ rather than the list's live count bounds
 * every index handed to views.
 */
#include "runtime/qt/report_list_model.h"

#include <QMetaObject>

#include "runtime/qt/gbk_qt.h"

namespace quillet {

ReportListModel::ReportListModel(ReportList& list, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), list_(list), headers_(std::move(headers)) {
    // The rows present now count as already shown, so views get them through the first rowCount
    // call rather than through an insert signal.
    ReportList::Shape shape = list_.CurrentShape();
    shownGeneration_ = shape.generation;
    shownRows_ = shape.rows;
    // Nothing in this observer reads the list; every read happens later in the posted lambda, on
    // the model's thread, after the list's lock has been released.
    list_.SetObserver([this](ReportList::Change change, int row, int column) {
        if (change == ReportList::Change::ProgressChanged) {
            QueueProgress(row);
            return;
        }
        // Queued with this model as context: dropped once the model is gone.
        QMetaObject::invokeMethod(
            this,
            [this, change, row, column] {
                switch (change) {
                    case ReportList::Change::RowAppended:
                    // Appends and deletes both go through Sync, which works out what to announce
                    // from the current shape; once one Sync has caught up, the queued ones after
                    // it find nothing new and emit nothing.
                    case ReportList::Change::AllDeleted:
                        Sync();
                        break;
                    case ReportList::Change::CellChanged:
                        // The row index dates from the moment of the change; a row whose insert is
                        // still queued is skipped here, and the later insert makes the view read
                        // it fresh.
                        if (row < shownRows_) {
                            QModelIndex cell = index(row, column);
                            emit dataChanged(cell, cell, {Qt::DisplayRole});
                        }
                        break;
                    case ReportList::Change::SelectionChanged:
                        emit selectedRowChanged(list_.SelectedRow());
                        break;
                    case ReportList::Change::MarkChanged:
                        // The range checks keep index() from naming a cell outside the table when
                        // the mark column is -1 or lies past the last column.
                        if (row < shownRows_ && markColumn_ >= 0 &&
                            markColumn_ < list_.ColumnCount()) {
                            QModelIndex cell = index(row, markColumn_);
                            emit dataChanged(cell, cell, {Qt::DecorationRole});
                        }
                        break;
                    case ReportList::Change::NoteChanged:
                        if (row < shownRows_ && noteColumn_ >= 0 &&
                            noteColumn_ < list_.ColumnCount()) {
                            QModelIndex cell = index(row, noteColumn_);
                            emit dataChanged(cell, cell, {Qt::ToolTipRole});
                        }
                        break;
                    case ReportList::Change::ProgressChanged:
                        break;  // gathered by QueueProgress
                }
            },
            Qt::QueuedConnection);
    });
}

ReportListModel::~ReportListModel() {
    list_.SetObserver({});
}

// Only the first progress change of a burst posts a flush; later ones just add their row to the
// set until that flush swaps it out. For example, rows 3, 3 and 5 arriving before the flush cost
// one posted event and two dataChanged signals.
void ReportListModel::QueueProgress(int row) {
    std::lock_guard lock(progressMutex_);
    progressRows_.insert(row);
    if (progressPosted_) return;
    progressPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { FlushProgress(); }, Qt::QueuedConnection);
}

// Swapping the set and clearing progressPosted_ under the lock means a change arriving during the
// emits below posts a fresh flush instead of being lost.
void ReportListModel::FlushProgress() {
    std::set<int> rows;
    {
        std::lock_guard lock(progressMutex_);
        rows.swap(progressRows_);
        progressPosted_ = false;
    }
    const int lastColumn = list_.ColumnCount() - 1;
    for (int row : rows) {
        // Progress is offered in every cell of the row, so the whole row from column 0 to the last
        // column is refreshed; unannounced rows and a table with no columns are skipped.
        if (row >= shownRows_ || lastColumn < 0) continue;
        emit dataChanged(index(row, 0), index(row, lastColumn), {ProgressRole});
    }
}

void ReportListModel::SetMarkDecoration(int column, const QIcon& icon) {
    const int old = markColumn_;
    markColumn_ = column;
    markIcon_ = icon;
    // Both the old and the new column are refreshed over all shown rows, so the icon leaves one
    // and appears in the other; moving from column 2 to column 4 emits for column 2 and then for
    // column 4, and -1 emits nothing.
    for (int changed : {old, column}) {
        if (shownRows_ > 0 && changed >= 0 && changed < list_.ColumnCount()) {
            emit dataChanged(index(0, changed), index(shownRows_ - 1, changed),
                             {Qt::DecorationRole});
        }
    }
}

void ReportListModel::Sync() {
    ReportList::Shape shape = list_.CurrentShape();
    // A new generation means DeleteAll ran since the last announcement, so the shown rows are no
    // longer the held rows and only a reset fits, even if the count has grown back; a smaller
    // count is also announced as a reset.
    if (shape.generation != shownGeneration_ || shape.rows < shownRows_) {
        beginResetModel();
        shownGeneration_ = shape.generation;
        shownRows_ = shape.rows;
        endResetModel();
    } else if (shape.rows > shownRows_) {
        beginInsertRows({}, shownRows_, shape.rows - 1);
        shownRows_ = shape.rows;
        endInsertRows();
    }
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    // Views size themselves by the announced count, never by the list's live count.
    return parent.isValid() ? 0 : shownRows_;
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.ColumnCount();
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // A row deleted meanwhile on another thread reads as empty until the reset arrives.
    switch (role) {
        case Qt::DisplayRole:
            return GbkToQString(list_.Cell(index.row(), index.column()));
        case ProgressRole:
            if (auto progress = list_.RowProgress(index.row())) {
                return QVariant::fromValue(*progress);
            }
            return {};
        case Qt::DecorationRole:
            // The icon appears only in the mark column, so with markColumn_ at -1 no valid index
            // ever shows it.
            if (index.column() == markColumn_ && list_.Marked(index.row())) return markIcon_;
            return {};
        case Qt::ToolTipRole:
            if (index.column() == noteColumn_) {
                // An empty note yields no tooltip at all rather than an empty one.
                if (const Text note = list_.Note(index.row()); !note.empty()) {
                    return GbkToQString(note);
                }
            }
            return {};
        default:
            return {};
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size()) {
        return headers_[section];
    }
    // headerFont_ stays an invalid QVariant until SetHeaderFont is called, so before that no font
    // is offered and the view keeps its own.
    if (orientation == Qt::Horizontal && role == Qt::FontRole && headerFont_.isValid()) {
        return headerFont_;
    }
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
    // Cells are enabled and selectable but never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace quillet

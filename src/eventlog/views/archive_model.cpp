/*
 * Serves the rows of one archive query to a table view, a page at a time. Show sets the archive
 * and query and counts the matching rows inside a model reset; after that, data asks Row for a
 * record, and Row fetches its page on first use. The pages sit in a short list, most recently used
 * first, which drawing changes even though the methods are const.
 */
#include "eventlog/views/archive_model.h"

#include <algorithm>
#include <climits>

#include "eventlog/event_filter.h"

namespace orvane::views {

ArchiveModel::ArchiveModel(QObject* parent) : QAbstractTableModel(parent) {}

int ArchiveModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // The view takes int rows; an archive beyond that shows its first INT_MAX.
    return static_cast<int>(std::min<std::uint64_t>(count_, INT_MAX));
}

int ArchiveModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kEventColumnCount;
}

// The pointer leads into a cached page, so it holds only until a later call drops that page or
// Show clears the list. Row 1000 is offset 232 of page 3, whose first row is 768.
const ArchiveRow* ArchiveModel::Row(std::uint64_t row) const {
    if (archive_ == nullptr || row >= count_)
        return nullptr;
    const std::uint64_t number = row / kPageRows;
    auto page = std::find_if(pages_.begin(), pages_.end(),
                             [&](const Page& p) { return p.number == number; });
    if (page == pages_.end()) {
        Page fetched{number, {}};
        // A failed fetch leaves the page empty: its rows draw blank rather than stall the view.
        (void)archive_->FetchRows(query_, number * kPageRows, kPageRows, fetched.rows).Ok();
        pages_.push_front(std::move(fetched));
        if (pages_.size() > kCachedPages)
            pages_.pop_back();
        page = pages_.begin();
    } else if (page != pages_.begin()) {
        // Splicing relinks the node without copying its rows, and keeps the least recently used
        // page last, where pop_back takes it.
        pages_.splice(pages_.begin(), pages_, page);
    }
    const std::uint64_t offset = row % kPageRows;
    return offset < page->rows.size() ? &page->rows[offset] : nullptr;
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const ArchiveRow* row = Row(static_cast<std::uint64_t>(index.row()));
    if (row == nullptr)
        return {};
    return QString::fromStdString(EventCellText(row->record, index.column()));
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kEventColumnCount)
        return {};
    const std::string_view caption = kEventColumns[static_cast<std::size_t>(section)].caption;
    return QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
}

ArchiveStatus ArchiveModel::Show(LogArchive* archive, const ArchiveQuery& query) {
    beginResetModel();
    archive_ = archive;
    query_ = query;
    count_ = 0;
    pages_.clear();
    ArchiveStatus status;
    if (archive_ != nullptr)
        status = archive_->CountRows(query_, count_);
    // The count is passed by reference, so it is zeroed again in case the failed call wrote to it.
    if (!status.Ok())
        count_ = 0;
    endResetModel();
    return status;
}

} // namespace orvane::views

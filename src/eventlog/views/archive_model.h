#pragma once
// The rows of the archive in the event-log list: a table model over one archive query. It
// holds no object per row: it counts the rows once, then fetches pages of rows by offset as
// the view draws them and keeps the last few pages, so a million rows scroll like a short
// list.

#include <QAbstractTableModel>
#include <cstdint>
#include <list>
#include <vector>

#include "archive/log_archive.h"

namespace orvane::views {

class ArchiveModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr std::uint64_t kPageRows = 256;
    static constexpr std::size_t kCachedPages = 4;

    explicit ArchiveModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows the rows `query` selects in `archive` (none: the list empties). The archive must
    // outlive the model or the next Show. The error of the count, if any, goes to `status`.
    ArchiveStatus Show(LogArchive* archive, const ArchiveQuery& query);

    LogArchive* Archive() const { return archive_; }
    const ArchiveQuery& Query() const { return query_; }

private:
    struct Page {
        std::uint64_t number = 0;
        std::vector<ArchiveRow> rows;
    };
    const ArchiveRow* Row(std::uint64_t row) const;

    LogArchive* archive_ = nullptr;
    ArchiveQuery query_;
    std::uint64_t count_ = 0;
    mutable std::list<Page> pages_; // most recently used first
};

} // namespace orvane::views

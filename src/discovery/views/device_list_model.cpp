/*
 * Holds the device list as copied texts and serves them to a view, laying the site watch's marks
 * over them at read time. Rebuild and UpdateDevice turn records into rows through RowOf and then
 * decide whether the Adapter column exists; data() joins a row with its mark by device ID. Marks
 * live apart from the rows, so neither a rebuild nor an update loses them. Every change is
 * announced through Qt's reset, remove or dataChanged signals, which attached views and proxies
 * depend on.
 */
#include "discovery/views/device_list_model.h"

#include <QColor>

namespace orvane::views {
namespace {

constexpr int kStatusColumn = 6;

} // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return kLastSeenColumn + 1 + (adapterColumn_ ? 1 : 0);
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.column() >= columnCount())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const auto mark = marks_.find(row.id);
    const bool offline = mark != marks_.end() && !mark->second.offlineStatus.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == kLastSeenColumn)
            return mark != marks_.end() ? mark->second.lastSeen : QString();
        if (index.column() == kStatusColumn && offline)
            return mark->second.offlineStatus;
        // The texts have no slot for Last Seen, so the adapter sits one place before its column
        // number: column kLastSeenColumn + 1 reads slot kLastSeenColumn. Indexing by the column
        // here would run past the end.
        if (index.column() == kAdapterColumn)
            return row.texts.back();
        return row.texts[static_cast<std::size_t>(index.column())];
    case Qt::ForegroundRole:
        // An offline device's row is greyed; otherwise the status text is always red.
        if (offline)
            return QColor(128, 128, 128);
        if (index.column() == kStatusColumn)
            return QColor(255, 0, 0);
        return {};
    case kDeviceIdRole:
        return QVariant::fromValue(row.id);
    default:
        return {};
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    if (section == kLastSeenColumn)
        return QStringLiteral("Last Seen");
    const auto column = static_cast<std::size_t>(section);
    const auto caption =
        section == kAdapterColumn ? kAdapterColumnCaption : kDeviceColumnCaptions[column];
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

DeviceListModel::Row DeviceListModel::RowOf(const DeviceInfo& device) {
    Row row;
    row.id = device.deviceId;
    const auto texts = DeviceRowTexts(device);
    for (std::size_t i = 0; i < texts.size(); ++i)
        row.texts[i] = QString::fromStdString(texts[i]);
    row.texts.back() = QString::fromStdString(AdapterText(device));
    return row;
}

bool DeviceListModel::RowsNameSeveralAdapters() const {
    std::vector<std::string> texts;
    for (const Row& row : rows_)
        texts.push_back(row.texts.back().toStdString());
    return ShowsAdapterColumn(texts);
}

void DeviceListModel::Rebuild(const CDeviceList& list) {
    beginResetModel();
    rows_.clear();
    for (const DeviceInfo* device : ListedDevices(list))
        rows_.push_back(RowOf(*device));
    adapterColumn_ = RowsNameSeveralAdapters();
    endResetModel();
}

void DeviceListModel::UpdateDevice(const DeviceInfo& device) {
    // The loop goes on after a match, so several rows with the same ID are all renewed.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id != device.deviceId)
            continue;
        rows_[i] = RowOf(device);
        const int r = static_cast<int>(i);
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
    // A changed column count is announced as a reset, and the flag flips only inside it, so the
    // view is told before the count differs. The dataChanged above still uses the old count.
    if (RowsNameSeveralAdapters() != adapterColumn_) {
        beginResetModel();
        adapterColumn_ = !adapterColumn_;
        endResetModel();
    }
}

// `row` counts this model's rows, not those of a sorted view, and must exist.
void DeviceListModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void DeviceListModel::SetWatchMarks(const std::vector<WatchMark>& marks) {
    // Marks merge by ID: devices missing from `marks` keep theirs, and a mark without a row waits
    // until its device is listed.
    for (const WatchMark& mark : marks)
        marks_[mark.deviceId] = mark;
    if (!marks.empty() && !rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DeviceListModel::ClearWatchMarks() {
    if (marks_.empty())
        return;
    marks_.clear();
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

} // namespace orvane::views

#pragma once
// The rows of the device list view: one per listed device, the column texts of
// discovery/device_row.h, copied when the list is rebuilt or a row updated. The model keeps
// no reference into the device list, so painting never reads it while a worker changes it.
// The Last Seen column (hidden by the view until the site watch runs) follows the device's own
// columns; while the rows were found through more than one adapter an Adapter column comes last.

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "discovery/device_row.h"
#include "registry/device_list.h"

namespace orvane::views {

// What the site watch knows of a device beyond its record: when it last answered, and the
// Status text while it is offline (empty while it answers; the row is greyed then).
struct WatchMark {
    std::uint32_t deviceId = 0;
    QString lastSeen;
    QString offlineStatus;
};

class DeviceListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The role that gives a row's device ID (its item data).
    static constexpr int kDeviceIdRole = Qt::UserRole + 1;
    // After the device's own columns: when the site watch last heard of it.
    static constexpr int kLastSeenColumn = static_cast<int>(kDeviceColumnCount);
    // Last, while the rows were found through more than one adapter: the adapter of each.
    static constexpr int kAdapterColumn = kLastSeenColumn + 1;

    explicit DeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Rebuild(const CDeviceList& list);
    void UpdateDevice(const DeviceInfo& device);
    std::uint32_t DeviceId(int row) const { return rows_[static_cast<std::size_t>(row)].id; }
    void RemoveRow(int row);
    // Whether the Adapter column is there.
    bool AdapterColumnShown() const { return adapterColumn_; }
    // The watch's marks of devices; each kept across rebuilds until replaced or cleared.
    void SetWatchMarks(const std::vector<WatchMark>& marks);
    void ClearWatchMarks();

private:
    struct Row {
        std::uint32_t id = 0;
        std::array<QString, kDeviceColumnCount + 1> texts; // the last: the adapter
    };
    static Row RowOf(const DeviceInfo& device);
    bool RowsNameSeveralAdapters() const;

    std::vector<Row> rows_;
    bool adapterColumn_ = false;
    std::map<std::uint32_t, WatchMark> marks_;
};

} // namespace orvane::views

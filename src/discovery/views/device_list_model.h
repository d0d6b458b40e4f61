#pragma once
// The rows of the device list view: one per listed device, the column texts of
// discovery/device_row.h, copied when the list is rebuilt or a row updated. The model keeps
// no reference into the device list, so painting never reads it while a worker changes it.
// While the rows were found through more than one adapter an Adapter column follows Status.

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "discovery/device_row.h"
#include "registry/device_list.h"

namespace orvane::views {

class DeviceListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The role that gives a row's device ID (its item data).
    static constexpr int kDeviceIdRole = Qt::UserRole + 1;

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

private:
    struct Row {
        std::uint32_t id = 0;
        std::array<QString, kDeviceColumnCount + 1> texts; // the last: the adapter
    };
    static Row RowOf(const DeviceInfo& device);
    bool RowsNameSeveralAdapters() const;

    std::vector<Row> rows_;
    bool adapterColumn_ = false;
};

} // namespace orvane::views

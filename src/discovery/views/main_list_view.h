#pragma once
// CMainListView: the device list of the Network page, one row per listed device with the
// columns of discovery/device_row.h. Clicking a header sorts the rows by that column's text
// (so "10" comes before "9"). Selecting exactly one row asks for that device to be shown.

#include <QTableView>
#include <cstdint>
#include <vector>

#include "discovery/view_hooks.h"
#include "registry/device_list.h"

class QPrinter;
class QSortFilterProxyModel;

namespace orvane::views {

class DeviceListModel;

class CMainListView final : public QTableView {
    Q_OBJECT
public:
    explicit CMainListView(QWidget* parent = nullptr);

    void RebuildList(const CDeviceList& list);
    void UpdateDeviceRow(const DeviceInfo& device);
    // Selects the first row, in display order, that shows `deviceId`; false when none does.
    bool SelectDeviceRow(std::uint32_t deviceId);
    // Deletes the device of every selected row from the list and removes the rows; the form
    // and the device tree are cleared and rebuilt through `views`. Returns the rows deleted.
    int DeleteSelected(CDeviceList& list, ViewHooks& views);

    // The devices of the selected rows, in display order.
    std::vector<std::uint32_t> SelectedDeviceIds() const;

    // The rows as shown (display order), each its column texts.
    std::vector<std::vector<QString>> RowsAsShown() const;
    // Prints the rows as shown, with the column captions, on `printer`.
    void Print(QPrinter& printer) const;

signals:
    // Exactly one row became selected.
    void DeviceSelected(std::uint32_t deviceId);

protected:
    // The columns share the width the rows get (the window's size, a scroll bar coming or
    // going).
    bool viewportEvent(QEvent* event) override;

private:
    void OnSelectionChanged();
    // Each column as wide as its caption and texts; room to spare goes to the columns in
    // proportion to their designed widths, so the list fills its pane without a scroll bar
    // whenever the texts fit.
    void FitColumns();
    // The width the column's caption needs.
    int CaptionWidth(int column) const;

    DeviceListModel* model_;       // owned by this view
    QSortFilterProxyModel* proxy_; // owned by this view
};

} // namespace orvane::views

#pragma once
// CMainListView: the device list of the Network page, one row per listed device with the
// columns of discovery/device_row.h. Clicking a header sorts the rows by that column's text
// (so "10" comes before "9"). Selecting exactly one row asks for that device to be shown.

#include <QTableView>
#include <cstdint>
#include <vector>

#include "discovery/view_hooks.h"
#include "discovery/views/device_list_model.h"
#include "registry/device_list.h"

class QPrinter;
class QSortFilterProxyModel;

namespace orvane::views {

class CMainListView final : public QTableView {
    Q_OBJECT
public:
    explicit CMainListView(QWidget* parent = nullptr);

    void RebuildList(const CDeviceList& list);
    void UpdateDeviceRow(const DeviceInfo& device);
    // What the site watch knows of devices (an offline row is greyed, its Status column says
    // since when). Shows the Last Seen column; ClearWatchMarks hides it again.
    void SetWatchMarks(const std::vector<WatchMark>& marks);
    void ClearWatchMarks();
    // Selects the first row, in display order, that shows `deviceId`; false when none does.
    bool SelectDeviceRow(std::uint32_t deviceId);
    // Deletes the device of every selected row from the list and removes the rows; the form
    // and the device tree are cleared and rebuilt through `views`. Returns the rows deleted.
    int DeleteSelected(CDeviceList& list, ViewHooks& views);

    // The devices of the selected rows, in display order.
    std::vector<std::uint32_t> SelectedDeviceIds() const;

    // The rows as shown (display order), each the texts of its shown columns.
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
    // Hides Last Seen until the site is watched (again after a model reset), then fits.
    void ShowColumns();
    void FitColumns();

    DeviceListModel* model_;       // owned by this view
    QSortFilterProxyModel* proxy_; // owned by this view
    bool watched_ = false;         // the Last Seen column is shown
};

} // namespace orvane::views

/*
 * Shows the device rows in a sortable table, prints them and deletes the selected ones. Data goes
 * from the model through a sorting proxy to the view, so a row's number on screen can differ from
 * the model's; the code reads by proxy index and maps back only to remove rows. Rebuilding,
 * updating a row and changing the watch state all end in ShowColumns, which settles the hidden
 * column and then the widths. Selecting a single row sends its device ID out as DeviceSelected.
 */
#include "discovery/views/main_list_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QSortFilterProxyModel>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "discovery/list_management.h"
#include "discovery/views/device_list_model.h"
#include "ui/list_look.h"

namespace orvane::views {
namespace {

// The designed widths: how room to spare is shared out.
constexpr std::array<int, kDeviceColumnCount> kColumnWidths = {50, 130, 140, 80, 60, 130, 160};
constexpr int kLastSeenWidth = 80;
constexpr int kAdapterWidth = 110;

// Last Seen is the column that falls through to the final width, as the table covers only the
// device's own columns.
int DesignedWidth(int column) {
    if (column == DeviceListModel::kAdapterColumn)
        return kAdapterWidth;
    return column < static_cast<int>(kColumnWidths.size())
               ? kColumnWidths[static_cast<std::size_t>(column)]
               : kLastSeenWidth;
}

} // namespace

CMainListView::CMainListView(QWidget* parent)
    : QTableView(parent), model_(new DeviceListModel(this)),
      proxy_(new QSortFilterProxyModel(this)) {
    setObjectName(QStringLiteral("CMainListView"));
    setAccessibleName(QStringLiteral("Device list"));
    proxy_->setSourceModel(model_);
    // Plain text order, character by character: the ID and address columns sort as text.
    proxy_->setSortCaseSensitivity(Qt::CaseSensitive);
    proxy_->setSortLocaleAware(false);
    // setModel gives the view a new selection model, so the selectionChanged connection below has
    // to come after it.
    setModel(proxy_);
    // Turning sorting on sorts at once by the header's current column; the call with -1 undoes
    // that and so must follow.
    setSortingEnabled(true);
    sortByColumn(-1, Qt::AscendingOrder); // rows in list order until a header is clicked
    ui::ApplyListLook(*this);
    // The last column takes exactly what FitColumns gives it.
    horizontalHeader()->setStretchLastSection(false);
    ShowColumns();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMainListView::OnSelectionChanged);
}

void CMainListView::RebuildList(const CDeviceList& list) {
    model_->Rebuild(list);
    ShowColumns();
}

void CMainListView::ShowColumns() {
    // Hiding goes before fitting, because FitColumns leaves hidden columns out of its sum.
    setColumnHidden(DeviceListModel::kLastSeenColumn, !watched_);
    FitColumns();
}

void CMainListView::FitColumns() {
    // The shown columns, each as wide as its caption and texts.
    std::vector<int> columns;
    std::vector<int> widths;
    int total = 0;
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (isColumnHidden(column))
            continue;
        columns.push_back(column);
        widths.push_back(std::max(sizeHintForColumn(column), ui::CaptionWidth(*this, column)));
        total += widths.back();
    }
    if (columns.empty())
        return;
    // With nothing to spare the columns keep the widths their texts need, even if together they
    // are wider than the viewport.
    const int spare = viewport()->width() - total;
    if (spare > 0) {
        int designed = 0;
        for (const int column : columns)
            designed += DesignedWidth(column);
        int given = 0;
        for (std::size_t i = 0; i + 1 < widths.size(); ++i) {
            // Integer division rounds each share down, and the last column takes what is left, so
            // the widths add up to the viewport exactly. With the seven device columns shown
            // (designed 750 in all) and 100 pixels to spare, the first six get 6, 17, 18, 10, 8
            // and 17, and the last gets 24.
            const int share = spare * DesignedWidth(columns[i]) / designed;
            widths[i] += share;
            given += share;
        }
        widths.back() += spare - given;
    }
    for (std::size_t i = 0; i < widths.size(); ++i)
        setColumnWidth(columns[i], widths[i]);
}

bool CMainListView::viewportEvent(QEvent* event) {
    // The base class handles the event first, so its own work on a resize is done before the
    // widths are set.
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        FitColumns();
    return handled;
}

void CMainListView::UpdateDeviceRow(const DeviceInfo& device) {
    model_->UpdateDevice(device);
    ShowColumns();
}

void CMainListView::SetWatchMarks(const std::vector<WatchMark>& marks) {
    model_->SetWatchMarks(marks);
    // Set even when `marks` is empty, so the column appears as soon as the watch reports at all.
    watched_ = true;
    ShowColumns();
}

void CMainListView::ClearWatchMarks() {
    model_->ClearWatchMarks();
    watched_ = false;
    ShowColumns();
}

bool CMainListView::SelectDeviceRow(std::uint32_t deviceId) {
    // Walking the proxy's rows gives display order. selectRow then leads to DeviceSelected by way
    // of OnSelectionChanged, unless the selection was already this row alone.
    for (int row = 0; row < proxy_->rowCount(); ++row) {
        const QModelIndex index = proxy_->index(row, 0);
        if (index.data(DeviceListModel::kDeviceIdRole).toUInt() != deviceId)
            continue;
        selectRow(row);
        scrollTo(index);
        return true;
    }
    return false;
}

int CMainListView::DeleteSelected(CDeviceList& list, ViewHooks& views) {
    // The selected rows in display order, with the source rows they stand for.
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // IDs and source rows are both gathered before anything is deleted, since each removal
    // renumbers the proxy's rows and the indexes held here would go stale.
    std::vector<std::uint32_t> ids;
    std::vector<int> sourceRows;
    for (const QModelIndex& index : selected) {
        ids.push_back(index.data(DeviceListModel::kDeviceIdRole).toUInt());
        sourceRows.push_back(proxy_->mapToSource(index).row());
    }
    if (ids.empty())
        return 0;
    const DeleteOutcome outcome = DeleteDevices(list, ids, views);
    // Remove the rows from the bottom up, so the remaining source rows keep their numbers.
    std::sort(sourceRows.rbegin(), sourceRows.rend());
    // For source rows 2 and 5, row 5 goes first; removing 2 first would make number 5 mean the old
    // row 6.
    for (const int row : sourceRows)
        model_->RemoveRow(row);
    return outcome.rows;
}

std::vector<std::uint32_t> CMainListView::SelectedDeviceIds() const {
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::uint32_t> ids;
    for (const QModelIndex& index : selected)
        ids.push_back(index.data(DeviceListModel::kDeviceIdRole).toUInt());
    return ids;
}

std::vector<std::vector<QString>> CMainListView::RowsAsShown() const {
    std::vector<std::vector<QString>> rows;
    for (int row = 0; row < proxy_->rowCount(); ++row) {
        std::vector<QString> texts;
        for (int column = 0; column < proxy_->columnCount(); ++column) {
            if (!isColumnHidden(column))
                texts.push_back(proxy_->index(row, column).data().toString());
        }
        rows.push_back(std::move(texts));
    }
    return rows;
}

void CMainListView::Print(QPrinter& printer) const {
    QString html = QStringLiteral("<table border='1' cellspacing='0' cellpadding='3' "
                                  "width='100%'><tr>");
    std::vector<bool> red; // the status texts, by shown column
    for (int column = 0; column < proxy_->columnCount(); ++column) {
        if (isColumnHidden(column))
            continue;
        const QString caption = proxy_->headerData(column, Qt::Horizontal).toString();
        // One flag is kept per shown column. RowsAsShown skips hidden columns in the same order,
        // so red[n] and row[n] below speak of the same column.
        red.push_back(caption == QStringLiteral("Status"));
        html += QStringLiteral("<th align='left' bgcolor='#dcdcff'>%1</th>")
                    .arg(caption.toHtmlEscaped());
    }
    html += QStringLiteral("</tr>");
    for (const auto& row : RowsAsShown()) {
        html += QStringLiteral("<tr>");
        for (std::size_t column = 0; column < row.size(); ++column) {
            // Escaping keeps a '<' or '&' in a device's text from being read as markup.
            html += QStringLiteral("<td%1>%2</td>")
                        .arg(red[column] ? QStringLiteral(" style='color:#ff0000'") : QString(),
                             row[column].toHtmlEscaped());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    QTextDocument document;
    document.setDefaultFont(font());
    document.setHtml(html);
    document.print(&printer);
}

void CMainListView::OnSelectionChanged() {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With no row or several selected nothing is emitted, so listeners stay with the device they
    // were last told of.
    if (rows.size() != 1)
        return;
    emit DeviceSelected(rows.front().data(DeviceListModel::kDeviceIdRole).toUInt());
}

} // namespace orvane::views

/*
 * Writes the rows that a filter store holds as a text table, a JSON document or CSV. PrintLogRows
 * chooses the form and hands the store to one writer, which goes through the rows in store order.
 * The table takes its cell texts from the store, while the JSON writer takes each row's raw bytes
 * and has EventJsonRow decode them. The CSV form is left to WriteEventLogCsv.
 */
#include "cli/log_output.h"

#include <string>
#include <string_view>

#include "eventlog/event_log_csv.h"

namespace orvane::cli {
namespace {

constexpr int kDateColumn = 0;
constexpr int kDeviceColumn = 1;
constexpr int kEventColumn = 2;
constexpr int kAttendanceColumn = 3;
constexpr int kUserColumn = 4;

void PrintTable(std::FILE* out, const EventFilterStore& store) {
    // The widths are minimums: a longer cell pushes the rest of its row to the right and is not
    // cut. The last column has no width, so rows carry no padding after it.
    constexpr const char* kRow = "%-19s  %-9s  %-39s  %-9s  %s\n";
    std::fprintf(out, kRow, kEventColumns[0].caption.data(), kEventColumns[1].caption.data(),
                 kEventColumns[2].caption.data(), kEventColumns[3].caption.data(),
                 kEventColumns[4].caption.data());
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        std::fprintf(out, kRow, store.CellText(row, kDateColumn).c_str(),
                     store.CellText(row, kDeviceColumn).c_str(),
                     store.CellText(row, kEventColumn).c_str(),
                     store.CellText(row, kAttendanceColumn).c_str(),
                     store.CellText(row, kUserColumn).c_str());
    }
}

void PrintJsonRows(std::FILE* out, const EventFilterStore& store, std::uint32_t deviceId,
                   std::int32_t count) {
    // The outer object is written by hand, since building it as one JSON value would hold all rows
    // in memory at once. `count` is the caller's number and can be larger than the number of rows.
    std::fprintf(out, "{\n  \"deviceId\": %u,\n  \"count\": %d,\n  \"rows\": [", deviceId, count);
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        // The separator comes before each row but the first, so no comma is left after the last
        // one.
        std::fputs(row == 0 ? "\n    " : ",\n    ", out);
        std::fputs(EventJsonRow(store.RecordBytes(row)).dump().c_str(), out);
    }
    // With no rows the bracket closes on the same line and gives "rows": [], which is still valid
    // JSON.
    std::fputs(store.RowCount() == 0 ? "]\n}\n" : "\n  ]\n}\n", out);
}

} // namespace

nlohmann::ordered_json EventJsonRow(std::span<const std::uint8_t> bytes) {
    static constexpr const char* kKeys[kEventColumnCount] = {"date", "deviceId", "event", "taEvent",
                                                             "userId"};
    // An empty span gives a default record instead of being decoded.
    const EventLogRecord record = bytes.empty() ? EventLogRecord{} : EventLogRecord::Decode(bytes);
    nlohmann::ordered_json row;
    for (int column = 0; column < kEventColumnCount; ++column) {
        std::string text = EventCellText(bytes, column);
        // The list shows the producing device's ID in hexadecimal: the number is the ID, the
        // text what the list shows (0 is no device: null and an empty text).
        if (column == kDeviceColumn) {
            row["deviceId"] = record.deviceId == 0 ? nlohmann::ordered_json(nullptr)
                                                   : nlohmann::ordered_json(record.deviceId);
            row["deviceIdText"] = std::move(text);
            continue;
        }
        row[kKeys[column]] = std::move(text);
        // An ordered object keeps the order of insertion, so the code lands directly after the
        // event's text.
        if (column == kEventColumn)
            row["eventCode"] = static_cast<unsigned>(record.eventCode);
    }
    return row;
}

void PrintLogRows(std::FILE* out, LogFormat format, const EventFilterStore& store,
                  std::uint32_t deviceId, std::int32_t count) {
    switch (format) {
    case LogFormat::Json:
        PrintJsonRows(out, store, deviceId, count);
        break;
    case LogFormat::Csv:
        WriteEventLogCsv(out, store);
        break;
    case LogFormat::Table:
        PrintTable(out, store);
        break;
    }
}

} // namespace orvane::cli

/*
 * Turns the event list into CSV text and sends it to an open stream or to a file that is replaced
 * as a whole. Both writers start with the caption line, append the store's rows to one string,
 * pass it on once it reaches kChunk, and finish with what is left. A store without rows therefore
 * still gives the caption line.
 */
#include "eventlog/event_log_csv.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "core/csv_field.h"
#include "core/replace_file.h"
#include "core/result_codes.h"

namespace orvane {
namespace {

constexpr std::string_view kEventCodeCaption = "Event Code";
// The text gathered before it is written to a file.
constexpr std::size_t kChunk = 64 * 1024;

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string EventLogCsvHeader() {
    std::string line;
    for (const auto& column : kEventColumns) {
        AppendCsvField(column.caption, line);
        line.push_back(',');
    }
    AppendCsvField(kEventCodeCaption, line);
    line.append("\r\n");
    return line;
}

void AppendEventLogCsvRow(const EventFilterStore& store, std::size_t row, std::string& out) {
    AppendEventLogCsvRecord(store.RecordBytes(row), out);
}

// Each cell is followed by a comma because the event code still comes after it. The caption line
// is built the same way, so both have six fields.
void AppendEventLogCsvRecord(std::span<const std::uint8_t> record, std::string& out) {
    for (int column = 0; column < kEventColumnCount; ++column) {
        AppendCsvField(EventCellText(record, column), out);
        out.push_back(',');
    }
    // An empty record gives 0 here, since it has no first byte to read.
    out.append(std::to_string(record.empty() ? 0u : static_cast<unsigned>(record[0])));
    out.append("\r\n");
}

void WriteEventLogCsv(std::FILE* out, const EventFilterStore& store) {
    std::string text = EventLogCsvHeader();
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        AppendEventLogCsvRow(store, row, text);
        if (text.size() >= kChunk) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

int SaveEventLogCsv(const EventFilterStore& store, const std::filesystem::path& path) {
    ReplacementFile file(path);
    if (!file.Open())
        return kFileCannotOpen;
    std::string text = EventLogCsvHeader();
    for (std::size_t row = 0; row < store.RowCount(); ++row) {
        AppendEventLogCsvRow(store, row, text);
        if (text.size() >= kChunk) {
            if (!file.Write(AsBytes(text)))
                return kFileShortWrite;
            text.clear();
        }
    }
    // The order matters: Commit runs only after the last text is written and flushed.
    if (!file.Write(AsBytes(text)) || !file.Flush() || !file.Commit())
        return kFileShortWrite;
    return 0;
}

} // namespace orvane

#pragma once
// One field of a CSV line (RFC 4180): the text as it stands, or quoted with its quotes doubled
// when it holds a comma, a quote or a line break. The event-log and device-list CSV files
// both write their fields with it; plan files are read back with ParseCsv.

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Appends `text` as one field to `out`.
void AppendCsvField(std::string_view text, std::string& out);

// One record of a CSV text: the line it starts on (from 1) and its fields.
struct CsvRecord {
    int line = 0;
    std::vector<std::string> fields;
};

// Where a CSV text breaks the format, and how.
struct CsvError {
    int line = 0;
    int column = 0; // the field, from 1
    std::string what;
};

// Reads a CSV text (RFC 4180; LF or CRLF line ends, a quoted field may span lines; a leading
// UTF-8 byte order mark is dropped). Empty lines are skipped. False at the first field that
// breaks the format: an unterminated quote, a quote inside an unquoted field, text after a
// closing quote.
[[nodiscard]] bool ParseCsv(std::string_view text, std::vector<CsvRecord>& records,
                            CsvError& error);

} // namespace orvane

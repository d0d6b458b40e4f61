#pragma once
// One field of a CSV line (RFC 4180): the text as it stands, or quoted with its quotes doubled
// when it holds a comma, a quote or a line break. The event-log and device-list CSV files
// both write their fields with it.

#include <string>
#include <string_view>

namespace orvane {

// Appends `text` as one field to `out`.
void AppendCsvField(std::string_view text, std::string& out);

} // namespace orvane

#pragma once
// The event-log list's rows as CSV (RFC 4180, CRLF line ends): the five column captions and
// "Event Code", then one line per row of the filter store, its five cell texts and the event
// code in decimal. Rows are formatted one at a time, so a log of a million records never
// exists as text all at once.

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "eventlog/event_filter.h"

namespace orvane {

// The caption line, CRLF included.
std::string EventLogCsvHeader();
// Appends the line of `row` to `out`, CRLF included.
void AppendEventLogCsvRow(const EventFilterStore& store, std::size_t row, std::string& out);

// Appends the line of one record (16 or 24 bytes as the terminal sent it) to `out`.
void AppendEventLogCsvRecord(std::span<const std::uint8_t> record, std::string& out);

// Writes the caption line and every row of `store` to `out`.
void WriteEventLogCsv(std::FILE* out, const EventFilterStore& store);

// Writes the CSV to `path` through a temporary file that replaces the target only when
// complete. 0, kFileCannotOpen or kFileShortWrite.
[[nodiscard]] int SaveEventLogCsv(const EventFilterStore& store, const std::filesystem::path& path);

} // namespace orvane

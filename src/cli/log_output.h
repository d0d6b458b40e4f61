#pragma once
// The rows of the event-log list on the output stream: as a table, as JSON or as CSV. Rows are
// written one at a time from the filter store, so a log of a million records never exists as
// text all at once.

#include <cstdint>
#include <cstdio>
#include <span>

#include <nlohmann/json.hpp>

#include "eventlog/event_filter.h"

namespace orvane::cli {

enum class LogFormat { Table, Json, Csv };

// One record as a JSON row: the list's cells, the producing device's ID as a number beside the
// text the list shows, and the event's code.
nlohmann::ordered_json EventJsonRow(std::span<const std::uint8_t> record);

// `deviceId` and `count` are those of the caption: the device the records come from and the
// count of its log (the rows are the records that passed the filter).
void PrintLogRows(std::FILE* out, LogFormat format, const EventFilterStore& store,
                  std::uint32_t deviceId, std::int32_t count);

} // namespace orvane::cli

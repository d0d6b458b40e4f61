#pragma once
// The rows of an archive query as CSV, the same lines the event-log list exports: fetched a
// window at a time, so a query of millions never sits in memory whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "archive/log_archive.h"

namespace orvane {

// Writes the caption line and every row `query` selects to `path` through a temporary file
// that replaces the target only when complete. The error names the archive or the file.
ArchiveStatus SaveArchiveCsv(LogArchive& archive, const ArchiveQuery& query,
                             const std::filesystem::path& path);

// A number as the list shows it ("%x" with 0x in front) or in decimal, up to `limit`: a device
// or user ID, an event code.
bool ParseArchiveNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value);

} // namespace orvane

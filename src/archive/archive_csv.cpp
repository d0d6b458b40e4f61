#include "archive/archive_csv.h"

#include <cctype>
#include <span>

#include "core/replace_file.h"
#include "eventlog/event_log_csv.h"

namespace orvane {
namespace {

// Rows fetched at a time, and the text gathered before it is written.
constexpr std::uint64_t kWindow = 10000;
constexpr std::size_t kChunk = 64 * 1024;

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

ArchiveStatus SaveArchiveCsv(LogArchive& archive, const ArchiveQuery& query,
                             const std::filesystem::path& path) {
    const ArchiveStatus cannotWrite{"cannot write " + path.string()};
    std::uint64_t count = 0;
    if (ArchiveStatus s = archive.CountRows(query, count); !s.Ok())
        return s;
    ReplacementFile file(path);
    if (!file.Open())
        return ArchiveStatus{"cannot create " + path.string()};
    std::string text = EventLogCsvHeader();
    std::vector<ArchiveRow> rows;
    // Rows archived after the count was taken are left for the next export.
    for (std::uint64_t done = 0; done < count; done += rows.size()) {
        if (ArchiveStatus s = archive.FetchRows(query, done, std::min(kWindow, count - done), rows);
            !s.Ok())
            return s;
        if (rows.empty())
            break;
        for (const ArchiveRow& row : rows) {
            AppendEventLogCsvRecord(row.record, text);
            if (text.size() >= kChunk) {
                if (!file.Write(AsBytes(text)))
                    return cannotWrite;
                text.clear();
            }
        }
    }
    if (!file.Write(AsBytes(text)) || !file.Flush() || !file.Commit())
        return cannotWrite;
    return {};
}

bool ParseArchiveNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const std::string_view digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (const char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isdigit(u))
            v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(c - '0');
        else if (hex && std::isxdigit(u))
            v = v * 16 + static_cast<std::uint64_t>(std::tolower(u) - 'a' + 10);
        else
            return false;
    }
    if (v > limit)
        return false;
    value = v;
    return true;
}

} // namespace orvane

/*
 * Builds the names and report text of the data files and writes them through ReplacementFile.
 * Callers pass one FilesWritten through several writes, and it gathers the outcome of each.
 */
#include "diagnostics/data_files.h"

#include <cerrno>

#include "core/format_text.h"
#include "core/replace_file.h"

namespace orvane {

std::filesystem::path DataFilePath(const std::filesystem::path& folder, const std::string& name) {
    // An empty folder would put the files in the filesystem root ("/name"); it means the
    // current directory here.
    if (folder.empty())
        return name;
    return folder / name;
}

std::string TemplateFileName(std::uint32_t deviceId, const TemplateRecord& record) {
    return FormatText("%u_%u_%u_%u.dat", deviceId, unsigned{record.userId},
                      unsigned{record.fingerNumber}, unsigned{record.templateNumber});
}

std::string TraceFileStem(std::uint32_t deviceId, const TraceResult& result) {
    // The cast makes a start time above 2147483647 negative: 3000000000 becomes -1294967296.
    return FormatText("%u_%d_%d", deviceId, static_cast<std::int32_t>(result.startTimeMs),
                      result.matchResult);
}

std::string AccessControlFileName(std::uint32_t deviceId) {
    return FormatText("%u_acInfo.config", deviceId);
}

// Subtracting unsigned values keeps the elapsed time right across a counter wrap: start 4294967290
// and end 10 give 16. Match lines are numbered from 0.
std::string TraceReportText(const TraceResult& result) {
    // The elapsed time wraps as the terminal's 32-bit millisecond counter does.
    const auto elapsed = static_cast<std::int32_t>(result.endTimeMs - result.startTimeMs);
    std::string text = FormatText("Match Result: %d\n", result.matchResult);
    text += FormatText("Total Match: %d times\n", static_cast<int>(result.matches.size()));
    text += FormatText("Elapsed Time: %d msec\n\n", elapsed);
    for (std::size_t i = 0; i < result.matches.size(); ++i) {
        const auto& entry = result.matches[i];
        text +=
            FormatText("%d: %u_%d %d\n", static_cast<int>(i), entry[0],
                       static_cast<std::int32_t>(entry[1]), static_cast<std::int32_t>(entry[2]));
    }
    return text;
}

void WriteDataFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                   FilesWritten& files) {
    ReplacementFile file(path);
    // Cleared so that a failure that sets no errno is recorded as 0, not as an older error.
    errno = 0;
    if (file.Open() && file.Write(bytes) && file.Flush() && file.Commit()) {
        files.written.push_back(path);
    } else {
        // Saved before the path is added, since that push may allocate and change errno. Both
        // pushes are needed to keep the two lists in step.
        files.skipCauses.push_back(errno);
        files.skipped.push_back(path);
    }
}

} // namespace orvane

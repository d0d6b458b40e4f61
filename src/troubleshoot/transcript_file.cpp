/*
 * Writes and reads the output list as text. Saving passes each line with its line end through a
 * ReplacementFile and commits last, so a failed write returns before the commit. Opening loads the
 * whole file, then cuts it at line feeds and into pieces, so a longer line that was saved comes
 * back as several entries.
 */
#include "troubleshoot/transcript_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "core/replace_file.h"

namespace orvane {

bool SaveTranscript(const std::string& path, const std::function<std::size_t()>& lineCount,
                    const std::function<std::string(std::size_t)>& lineAt) {
    ReplacementFile file(path);
    if (path.empty() || !file.Open())
        return false;
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const std::string line = lineAt(i) + "\r\n";
        if (!file.Write({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}))
            return false;
    }
    return file.Flush() && file.Commit();
}

bool SaveTranscript(const std::string& path, const std::vector<std::string>& lines) {
    return SaveTranscript(
        path, [&lines] { return lines.size(); }, [&lines](std::size_t i) { return lines[i]; });
}

bool OpenTranscript(const std::string& path, std::vector<std::string>& lines) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               std::fclose);
    if (!file)
        return false;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        text.append(buffer, n);
    // Each text line, its line end dropped, in pieces of at most 1023 bytes. A line end that
    // falls just after a full piece still ends that piece's line (no empty line, no stray
    // carriage return).
    std::vector<std::string> read;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        // An unended last line runs to the end of the text. The test end > at keeps an empty line
        // from looking at the byte before its own start.
        if (end == std::string::npos)
            end = text.size();
        else if (end > at && text[end - 1] == '\r')
            --end;
        std::string_view line(text.data() + at, end - at);
        // The body runs at least once, so an empty text line still gives an entry. A line of 2500
        // bytes gives pieces of 1023, 1023 and 454; one of exactly 1023 gives a single piece.
        do {
            read.emplace_back(line.substr(0, kTranscriptPieceSize));
            line.remove_prefix(std::min(line.size(), kTranscriptPieceSize));
        } while (!line.empty());
        at = next;
    }
    lines = std::move(read);
    return true;
}

std::string CannotOpenFileMessage(const std::string& path) {
    return "Cannot open the file: " + path;
}

} // namespace orvane

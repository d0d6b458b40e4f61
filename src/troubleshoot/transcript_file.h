#pragma once
// The output list's text files (".txt"): one list line per text line, each ended by a
// carriage return and a line feed. The desktop list and the command line both use these.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

inline constexpr std::size_t kTranscriptPieceSize = 1023; // the longest line Open gives

// Saves the lines `lineAt(i)` for i = 0, 1, ... while i < `lineCount()`; the count is asked
// again after every line, so lines appended meanwhile are saved too. The file is replaced only
// by a complete new one. False when it cannot be written.
[[nodiscard]] bool SaveTranscript(const std::string& path,
                                  const std::function<std::size_t()>& lineCount,
                                  const std::function<std::string(std::size_t)>& lineAt);
[[nodiscard]] bool SaveTranscript(const std::string& path, const std::vector<std::string>& lines);

// Reads a transcript: each text line in pieces of at most 1023 bytes, every piece a line of
// its own, the line end (a line feed, with a carriage return before it) dropped. False when
// the file cannot be opened (`lines` is then unchanged).
[[nodiscard]] bool OpenTranscript(const std::string& path, std::vector<std::string>& lines);

// "Cannot open the file: %s".
std::string CannotOpenFileMessage(const std::string& path);

} // namespace orvane

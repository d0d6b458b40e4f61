#pragma once
// A whole text written to a file at once, through a replacement file: the old file stays as it
// was until the new one is complete on disk.

#include <filesystem>
#include <string_view>

namespace orvane {

// 0, kFileCannotOpen when the replacement cannot be created, or kFileShortWrite when it cannot
// be written, flushed or put in place.
[[nodiscard]] int SaveTextFile(const std::filesystem::path& path, std::string_view text);

} // namespace orvane

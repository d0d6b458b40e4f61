#pragma once
// Writing a file so that a failure never destroys the previous one: the bytes go to a
// temporary file in the target's folder, which is flushed to disk and then renamed over the
// target. Until Commit() succeeds the target is untouched; a ReplacementFile that is not
// committed removes its temporary file. Use: Open, Write, Flush, Commit.

#include <filesystem>
#include <span>
#include <sys/types.h>

#include "core/fd.h"

namespace orvane {

class ReplacementFile {
public:
    // A target that does not exist yet is created with `newFileMode` (less the umask); one
    // that exists keeps its own mode.
    explicit ReplacementFile(std::filesystem::path target, mode_t newFileMode = 0666);
    ~ReplacementFile();

    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file; false when it cannot be created.
    [[nodiscard]] bool Open();
    // Writes all bytes at the current end; false on a short or failed write.
    [[nodiscard]] bool Write(std::span<const std::uint8_t> bytes);
    // Flushes the temporary file to disk and closes it; false when that fails (the data may
    // be incomplete).
    [[nodiscard]] bool Flush();
    // Renames the flushed temporary file over the target.
    [[nodiscard]] bool Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    mode_t newFileMode_;
    Fd fd_;
    bool flushed_ = false;
};

} // namespace orvane

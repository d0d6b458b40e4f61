/*
 * Runs the steps of one ReplacementFile in order and stops at the first failure, leaving cleanup
 * to its destructor. An empty text passes through the same steps and yields an empty file.
 */
#include "core/text_file.h"

#include <cstdint>
#include <span>

#include "core/replace_file.h"
#include "core/result_codes.h"

namespace orvane {

int SaveTextFile(const std::filesystem::path& path, std::string_view text) {
    ReplacementFile file(path);
    if (!file.Open())
        return kFileCannotOpen;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (!file.Write(bytes) || !file.Flush() || !file.Commit())
        return kFileShortWrite;
    return 0;
}

} // namespace orvane

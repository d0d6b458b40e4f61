/*
 * Wraps OpenLogArchive for the commands, replacing an empty location by the default and turning a
 * failed status into a printed error and a null pointer.
 */
#include "cli/archive_access.h"

namespace orvane::cli {

std::unique_ptr<LogArchive> OpenArchive(CommandContext& context, const std::string& location) {
    std::unique_ptr<LogArchive> archive;
    const ArchiveStatus status =
        OpenLogArchive(location.empty() ? DefaultArchiveLocation() : location, archive);
    if (!status.Ok()) {
        std::fprintf(context.err, "orvane: %s\n", status.error.c_str());
        return nullptr;
    }
    return archive;
}

} // namespace orvane::cli

/*
 * Reduces every load failure to one fixed message, and success to none.
 */
#include "link/host/capture_library_check.h"

#include "link/host/link_context.h"

namespace orvane {

std::string_view CaptureLibraryProblem() {
    if (LoadCaptureLibrary(GetLinkContext()) == 0)
        return {};
    return kCaptureLibraryMessage;
}

} // namespace orvane

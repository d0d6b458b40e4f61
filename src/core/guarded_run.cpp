/*
 * Turns an escaped exception into a text and, for a worker, hands that text to its host.
 * RunGuarded relies on CatchInternalError, which runs the body and has InternalErrorText describe
 * the failure.
 */
#include "core/guarded_run.h"

#include <exception>

namespace orvane {

std::string InternalErrorText(std::string_view what) {
    std::string text = "Internal error in " + std::string(what) + ": ";
    try {
        // Rethrows the exception in flight to find its type; with none in flight this would call
        // std::terminate.
        throw;
    } catch (const std::exception& e) {
        text += e.what();
    } catch (...) {
        text += "unknown exception";
    }
    return text;
}

std::optional<std::string> CatchInternalError(std::string_view what,
                                              const std::function<void()>& body) noexcept {
    try {
        body();
        return std::nullopt;
    } catch (...) {
        try {
            return InternalErrorText(what);
        } catch (...) {
            // Building the full text may throw too, for instance when memory is short.
            return std::string("Internal error");
        }
    }
}

bool RunGuarded(WorkerHost& host, std::string_view what, const std::function<void()>& body) noexcept {
    const std::optional<std::string> failure = CatchInternalError(what, body);
    if (!failure)
        return true;
    try {
        host.MessageBox(*failure);
        host.Finish();
    } catch (...) {
        // The host itself failed; there is nobody left to tell.
    }
    return false;
}

} // namespace orvane

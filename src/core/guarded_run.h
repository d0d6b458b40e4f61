#pragma once
// The safety net of every thread entry: whatever escapes the body of a worker, a window's
// thread or a simulator loop becomes one plain message instead of ending the program.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/worker_host.h"

namespace orvane {

// "Internal error in <what>: <the exception's text>" for the exception being handled; call it
// only inside a catch block.
[[nodiscard]] std::string InternalErrorText(std::string_view what);

// Runs `body`; the internal-error text of anything that escaped it, else nothing.
[[nodiscard]] std::optional<std::string> CatchInternalError(std::string_view what,
                                                            const std::function<void()>& body) noexcept;

// Runs a worker's `body` on `host`; when something escapes it, the host shows the
// internal-error text as the worker's failure message and is finished, as a worker that ends
// does. Returns false then.
bool RunGuarded(WorkerHost& host, std::string_view what, const std::function<void()>& body) noexcept;

} // namespace orvane

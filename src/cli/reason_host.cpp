/*
 * Wraps the text that ResultText gives for a code in parentheses, ready to append.
 */
#include "cli/reason_host.h"

#include "core/result_codes.h"

namespace orvane::cli {

std::string ReasonSuffix(int code) {
    const std::string_view reason = ResultText(code);
    if (reason.empty())
        return {};
    return " (" + std::string(reason) + ")";
}

} // namespace orvane::cli

#include "cli/reason_host.h"

#include <algorithm>

#include "core/result_codes.h"

namespace orvane::cli {

std::string ReasonSuffix(int code) {
    const std::string_view reason = ResultText(code);
    if (reason.empty())
        return {};
    return " (" + std::string(reason) + ")";
}

std::string WithReason(std::string_view message) {
    // A hint on further lines stays below the first line's reason.
    const std::size_t end = std::min(message.find('\n'), message.size());
    std::string text(message.substr(0, end));
    if (const std::string_view reason = MessageReason(message); !reason.empty())
        text += " (" + std::string(reason) + ")";
    return text + std::string(message.substr(end));
}

} // namespace orvane::cli

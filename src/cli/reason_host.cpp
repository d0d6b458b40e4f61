#include "cli/reason_host.h"

#include <charconv>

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
    if (const std::size_t end = message.find('\n'); end != std::string_view::npos)
        return WithReason(message.substr(0, end)) + std::string(message.substr(end));
    std::string text(message);
    const std::size_t colon = message.rfind(": ");
    if (colon == std::string_view::npos)
        return text;
    const std::string_view number = message.substr(colon + 2);
    int code = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), code);
    if (error != std::errc{} || end != number.data() + number.size())
        return text;
    return text + ReasonSuffix(code);
}

} // namespace orvane::cli

#include "core/result_codes.h"

#include <charconv>

namespace orvane {

std::string_view ResultText(int code) {
    for (const ResultCode& row : kResultCodes) {
        if (row.code == code)
            return row.reason;
    }
    return {};
}

std::string_view MessageReason(std::string_view message) {
    message = message.substr(0, message.find('\n'));
    const std::size_t colon = message.rfind(": ");
    if (colon == std::string_view::npos)
        return {};
    const std::string_view number = message.substr(colon + 2);
    int code = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), code);
    if (error != std::errc{} || end != number.data() + number.size())
        return {};
    return ResultText(code);
}

} // namespace orvane

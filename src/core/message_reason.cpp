/*
 * Reads the result code that ends a message's first line and puts its reason in brackets behind
 * it.
 */
#include "core/message_reason.h"

#include <algorithm>
#include <charconv>

#include "core/result_codes.h"

namespace orvane {

std::optional<int> MessageCode(std::string_view message) {
    message = message.substr(0, message.find('\n'));
    // The last ": " counts, so "Open: failed: -202" gives -202.
    const std::size_t colon = message.rfind(": ");
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view number = message.substr(colon + 2);
    int code = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), code);
    // The number must fill the rest of the line; "5 ms" gives no code.
    if (error != std::errc{} || end != number.data() + number.size())
        return std::nullopt;
    return code;
}

std::string_view MessageReason(std::string_view message) {
    const std::optional<int> code = MessageCode(message);
    return code ? ResultText(*code) : std::string_view();
}

std::string WithReason(std::string_view message) {
    // A hint on further lines stays below the first line's reason.
    const std::size_t end = std::min(message.find('\n'), message.size());
    std::string text(message.substr(0, end));
    // Without a code, or with a code that has no text, the message comes back unchanged.
    if (const std::string_view reason = MessageReason(message); !reason.empty())
        text += " (" + std::string(reason) + ")";
    return text + std::string(message.substr(end));
}

} // namespace orvane

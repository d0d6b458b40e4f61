#pragma once
// A message and the reason of the result code it ends in, on one line: the form both front
// ends show beside the system's own message text (MessageReason in result_codes.h gives the
// reason alone).

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The number a message's first line ends in (": <number>"), if it ends in one.
[[nodiscard]] std::optional<int> MessageCode(std::string_view message);

// `message` with the reason of its code in parentheses after the code ("Cannot apply to device
// 520004: -112 (no TCP connection within 2 seconds)"); a hint on further lines stays below.
// Unchanged when the message ends in no named code.
[[nodiscard]] std::string WithReason(std::string_view message);

} // namespace orvane

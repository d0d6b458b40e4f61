#pragma once
// The system's messages are printf formats ("Found %d devices."); this fills one in. The
// compiler checks the arguments against the format, as it does for printf.

#include <string>

namespace orvane {

[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

} // namespace orvane

#pragma once
// The system's messages are printf formats ("Found %d devices."); this fills one in.

#include <cstdio>
#include <string>

namespace orvane {

template <class... Args> std::string FormatText(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
}

} // namespace orvane

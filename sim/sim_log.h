#pragma once
// The simulator's trace of what it was asked, on stderr with --verbose.

#include <cstdarg>
#include <cstdio>
#include <string>

namespace orvane::sim {

[[gnu::format(printf, 1, 0)]] inline void SimLogV(const char* format, std::va_list args) {
    std::fputs("orvane-sim: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

// A fault that ended one exchange ("Internal error in ..."), shown with or without --verbose.
inline void SimLogFault(const std::string& text) {
    std::fprintf(stderr, "orvane-sim: %s\n", text.c_str());
}

} // namespace orvane::sim

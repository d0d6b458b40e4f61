#pragma once
// The simulator's trace of what it was asked, on stderr with --verbose.

#include <cstdarg>
#include <cstdio>

namespace orvane::sim {

[[gnu::format(printf, 1, 0)]] inline void SimLogV(const char* format, std::va_list args) {
    std::fputs("orvane-sim: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

} // namespace orvane::sim

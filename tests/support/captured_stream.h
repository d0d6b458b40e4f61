#pragma once
// A temporary file standing in for stdout or stderr, and what was written to it.

#include <cstdio>
#include <memory>
#include <string>

namespace orvane::test {

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using CapturedStream = std::unique_ptr<std::FILE, FileClose>;

inline std::string ReadAll(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

} // namespace orvane::test

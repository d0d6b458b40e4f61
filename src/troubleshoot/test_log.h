#pragma once
// The network test's log (".test"): 8-bit text, every line ended by a single line feed. It is
// written as the test goes, so that what was written stays when a test is stopped or fails.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/worker_host.h"

namespace orvane {

class TestLog {
public:
    // Creates (truncates) the file; Open() tells whether that worked.
    explicit TestLog(const std::string& path);
    bool Open() const { return file_ != nullptr; }
    void Write(std::string_view text);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// A line of a run: to the log (with `before` and `after` empty lines around it) and to status
// line 2 in black; either may be absent.
void WriteTestLine(std::string_view text, int before, int after, WorkerHost* host, TestLog* log);
// A failure line of a run: "ERR: " and the text to the log, the text to status line 2 in red.
void WriteTestError(std::string_view text, WorkerHost* host, TestLog* log);

} // namespace orvane

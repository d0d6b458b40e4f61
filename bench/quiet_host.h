#pragma once
// A worker host for the benchmarks: it shows nothing but its messages, on stderr, and counts
// them (a message is a failure of the run).

#include <cstdio>
#include <string_view>

#include "core/worker_host.h"

namespace orvane::bench {

class QuietHost final : public WorkerHost {
public:
    void SetCaption(std::string_view) override {}
    void SetStatusLine(int, std::string_view, Colour) override {}
    void SetMarquee(bool) override {}
    void SetProgressRange(std::uint16_t) override {}
    void SetProgressPosition(int) override {}
    void EnableStop(bool) override {}
    [[nodiscard]] bool StopRequested() const override { return false; }
    void MessageBox(std::string_view text) override {
        ++messages;
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    void AppendOutputLine(std::string_view) override {}
    void Finish() override {}

    int messages = 0;
};

} // namespace orvane::bench

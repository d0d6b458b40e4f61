#pragma once
// A WorkerHost shared by two workers at once (a network test and its capture): every call is
// passed on under one lock, so that a host made for one worker sees one call at a time. The
// output lines are kept as well, in the order the list received them.

#include <mutex>
#include <string>
#include <vector>

#include "core/worker_host.h"

namespace orvane {

class SerializedHost final : public WorkerHost {
public:
    explicit SerializedHost(WorkerHost& inner) : inner_(inner) {}

    // The output lines so far.
    std::vector<std::string> OutputLines() const;

    TextVoice Voice() const override { return inner_.Voice(); }
    void SetCaption(std::string_view caption) override;
    void SetStatusLine(int line, std::string_view text, Colour colour) override;
    void SetMarquee(bool on) override;
    void SetProgressRange(std::uint16_t upper) override;
    void SetProgressPosition(int position) override;
    void EnableStop(bool enabled) override;
    [[nodiscard]] bool StopRequested() const override { return inner_.StopRequested(); }
    void MessageBox(std::string_view text) override;
    void AppendOutputLine(std::string_view line) override;
    void LogErrorLine(std::string_view line) override;
    void Finish() override;

private:
    WorkerHost& inner_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace orvane

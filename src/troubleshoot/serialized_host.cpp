/*
 * Passes calls on to the wrapped host while holding one mutex, and keeps a copy of the output
 * lines under the same lock. The mutex is not recursive, so the wrapped host must not call back
 * into a locking method from inside a forwarded call. StopRequested and Voice take no lock and can
 * overlap any other call.
 */
#include "troubleshoot/serialized_host.h"

namespace orvane {

std::vector<std::string> SerializedHost::OutputLines() const {
    const std::lock_guard lock(mutex_);
    // The copy is made before the lock is released, so workers can go on appending without
    // touching the caller's list.
    return lines_;
}

void SerializedHost::SetCaption(std::string_view caption) {
    const std::lock_guard lock(mutex_);
    inner_.SetCaption(caption);
}

void SerializedHost::SetStatusLine(int line, std::string_view text, Colour colour) {
    const std::lock_guard lock(mutex_);
    inner_.SetStatusLine(line, text, colour);
}

void SerializedHost::SetMarquee(bool on) {
    const std::lock_guard lock(mutex_);
    inner_.SetMarquee(on);
}

void SerializedHost::SetProgressRange(std::uint16_t upper) {
    const std::lock_guard lock(mutex_);
    inner_.SetProgressRange(upper);
}

void SerializedHost::SetProgressPosition(int position) {
    const std::lock_guard lock(mutex_);
    inner_.SetProgressPosition(position);
}

void SerializedHost::EnableStop(bool enabled) {
    const std::lock_guard lock(mutex_);
    inner_.EnableStop(enabled);
}

void SerializedHost::MessageBox(std::string_view text) {
    const std::lock_guard lock(mutex_);
    inner_.MessageBox(text);
}

void SerializedHost::AppendOutputLine(std::string_view line) {
    const std::lock_guard lock(mutex_);
    // Storing and forwarding under one lock keeps both orders the same.
    lines_.emplace_back(line);
    inner_.AppendOutputLine(line);
}

void SerializedHost::LogErrorLine(std::string_view line) {
    const std::lock_guard lock(mutex_);
    inner_.LogErrorLine(line);
}

void SerializedHost::Finish() {
    const std::lock_guard lock(mutex_);
    inner_.Finish();
}

} // namespace orvane

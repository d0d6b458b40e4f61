/*
 * Reads and writes one event record in its 16-byte or 24-byte form. The length of the span alone
 * selects the form, so the caller must cut a batch into single records of the right size first.
 */
#include "link/records/event_record.h"

#include <algorithm>
#include <stdexcept>

#include "core/bytes.h"

namespace orvane {
namespace {

void CheckSize(std::size_t size) {
    // Runs before any byte is touched, which is what makes the fixed offsets below valid.
    if (size != EventLogRecord::kShortSize && size != EventLogRecord::kLongSize)
        throw std::length_error("an event record is 16 or 24 bytes");
}

} // namespace

EventLogRecord EventLogRecord::Decode(std::span<const std::uint8_t> bytes) {
    CheckSize(bytes.size());
    const std::uint8_t* p = bytes.data();
    EventLogRecord r;
    r.eventCode = p[0];
    r.byte1 = p[1];
    r.attendanceCode = LoadLe16(p + 2);
    r.time = LoadLe32(p + 4);
    r.userId = LoadLe32(p + 8);
    r.deviceId = LoadLe32(p + 12);
    // A short record leaves the tail at zero.
    if (bytes.size() == kLongSize)
        std::copy_n(p + 16, r.tail.size(), r.tail.begin());
    return r;
}

void EventLogRecord::Encode(std::span<std::uint8_t> out) const {
    CheckSize(out.size());
    std::uint8_t* p = out.data();
    p[0] = eventCode;
    p[1] = byte1;
    StoreLe16(p + 2, attendanceCode);
    StoreLe32(p + 4, time);
    StoreLe32(p + 8, userId);
    StoreLe32(p + 12, deviceId);
    // Encoding into 16 bytes drops the tail, so a record read as 24 bytes must be written as 24 to
    // keep it.
    if (out.size() == kLongSize)
        std::copy(tail.begin(), tail.end(), p + 16);
}

} // namespace orvane

#pragma once
// Event records laid out by hand from the documented offsets (code 0, byte 1, T&A event 2,
// time 4, user 8, device 12, 8 uninterpreted bytes at 16 in the 24-byte form), and a guard
// that sets the time zone for one test.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/bytes.h"

namespace orvane::test {

struct EventSpec {
    std::uint8_t code = 0;
    std::uint16_t attendance = 0xFFFF;
    std::uint32_t time = 0;
    std::uint32_t user = 0;
    std::uint32_t device = 0;
    std::uint8_t byte1 = 0;
};

// One record of `size` (16 or 24) bytes; the uninterpreted bytes are a pattern from `seed`.
inline Bytes EventBytes(std::size_t size, const EventSpec& e, std::uint8_t seed = 0) {
    Bytes b(size, 0);
    b[0] = e.code;
    b[1] = e.byte1;
    Put16(b, 2, e.attendance);
    Put32(b, 4, e.time);
    Put32(b, 8, e.user);
    Put32(b, 12, e.device);
    for (std::size_t i = 16; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// The records one after another.
inline Bytes EventLogBytes(std::size_t size, const std::vector<EventSpec>& events) {
    Bytes all;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Bytes one = EventBytes(size, events[i], static_cast<std::uint8_t>(i));
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Sets TZ (a rule such as "XST-5:30" needs no zone files) and puts the previous value back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

} // namespace orvane::test

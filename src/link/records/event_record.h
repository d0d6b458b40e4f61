#pragma once
// One event of a terminal's log, as the terminal keeps it: 16 bytes for device types below 4
// and type 7, 24 bytes for the others (the last 8 bytes are not interpreted). A batch reply
// carries whole records back to back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane {

struct EventLogRecord {
    static constexpr std::size_t kShortSize = 16;
    static constexpr std::size_t kLongSize = 24;
    static constexpr std::uint16_t kNoAttendanceCode = 0xFFFF;

    std::uint8_t eventCode = 0;                       // offset 0
    std::uint8_t byte1 = 0;                           // offset 1, not interpreted
    std::uint16_t attendanceCode = kNoAttendanceCode; // offset 2, time-and-attendance code
    std::uint32_t time = 0;             // offset 4, seconds since 1970 on the terminal's clock
    std::uint32_t userId = 0;           // offset 8
    std::uint32_t deviceId = 0;         // offset 12, the producing device; 0 = none
    std::array<std::uint8_t, 8> tail{}; // offset 16, 24-byte form only, not interpreted

    // `bytes` holds one record of 16 or 24 bytes (std::length_error otherwise).
    static EventLogRecord Decode(std::span<const std::uint8_t> bytes);
    // Writes one record of out.size() bytes, 16 or 24 (std::length_error otherwise).
    void Encode(std::span<std::uint8_t> out) const;
};

} // namespace orvane

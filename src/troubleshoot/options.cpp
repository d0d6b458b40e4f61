/*
 * Turns the texts of page fields into checked numbers. ReadPingOptions passes its four texts
 * through ParseUnsignedField, then checks ranges, and writes the options only after every check
 * has passed.
 */
#include "troubleshoot/options.h"

#include <limits>

namespace orvane {

std::optional<std::uint32_t> ParseUnsignedField(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is;
        // 4294967295 passes, 4294967296 does not.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string RangeMessage(std::uint32_t low, std::uint32_t high) {
    return "Please enter an integer between " + std::to_string(low) + " and " +
           std::to_string(high) + ".";
}

bool ReadPingOptions(std::string_view times, std::string_view dataSize, std::string_view timeout,
                     std::string_view interval, PingOptions& options, std::string& message) {
    const auto t = ParseUnsignedField(times);
    const auto d = ParseUnsignedField(dataSize);
    const auto o = ParseUnsignedField(timeout);
    const auto i = ParseUnsignedField(interval);
    // Comes before the range checks: a data size of 8 with an interval of "x" gets this message,
    // not the range one.
    if (!t || !d || !o || !i) {
        message = kNotPositiveInteger;
        return false;
    }
    if (*d < kMinPingDataSize || *d > kMaxPingDataSize) {
        message = RangeMessage(kMinPingDataSize, kMaxPingDataSize);
        return false;
    }
    if (*o < kMinPingTimeoutMs) {
        message = RangeMessage(kMinPingTimeoutMs, std::numeric_limits<std::uint32_t>::max());
        return false;
    }
    // No text here sets explainFailures, so its present value is carried over.
    options = {*t, *d, *o, *i, options.explainFailures};
    return true;
}

} // namespace orvane

#pragma once
// The values of the three troubleshooting option pages, as plain data. Every start begins with
// these defaults; nothing is stored between starts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::uint32_t kMinPingDataSize = 16;
inline constexpr std::uint32_t kMaxPingDataSize = 1024;
inline constexpr const char* kNotPositiveInteger = "Please enter a positive integer.";

struct PingOptions {
    std::uint32_t times = 4; // 0: until Stop
    std::uint32_t dataSize = 32;
    std::uint32_t timeoutMs = 2000;
    std::uint32_t intervalMs = 500;
    // Failure lines say what went wrong ("Unknown Error: -503 (network unreachable)"); the
    // window shows the lines as they are.
    bool explainFailures = false;
};

// The shortest time-out a request may have: below it every request would fail at once.
inline constexpr std::uint32_t kMinPingTimeoutMs = 1;

struct CaptureOptions {
    bool allProtocols = true;
    bool tcp = false;
    bool udp = false;
    bool arp = false;
    std::string captureFile;
    std::uint32_t durationMinutes = 10;
    bool background = false;
};

enum class TestLevel { Minimal = 0, Normal = 1, Full = 2, Extreme = 3 };

struct TestOptions {
    bool allItems = true;
    bool ping = false;
    bool connection = false;
    bool data = false;
    int testLevel = 1; // index of the drop-down list; any other value counts as Normal
    bool background = false;
    std::string logFile;
    bool packetCapture = false;
};

// A page field as the page reads it: an unsigned decimal number, else nullopt (the page then
// shows kNotPositiveInteger).
std::optional<std::uint32_t> ParseUnsignedField(std::string_view text);

// The range message of a field, "Please enter an integer between %1 and %2.".
std::string RangeMessage(std::uint32_t low, std::uint32_t high);

// Reads the Ping page's four texts into `options`. On a refusal returns false with the page's
// message in `message` and leaves `options` unchanged. A time-out below kMinPingTimeoutMs is
// refused with the range message.
bool ReadPingOptions(std::string_view times, std::string_view dataSize, std::string_view timeout,
                     std::string_view interval, PingOptions& options, std::string& message);

} // namespace orvane

#pragma once
// The check before every command that needs the packet-capture library (Adv. Search, Detect,
// Capture), in one place for both front ends: load the library, or say that it is missing.

#include <string_view>

namespace orvane {

// What every front end shows when the packet-capture library cannot be loaded, whatever the
// reason. Kept word for word as the system has always shown it (the library here is libpcap);
// the wording is deliberate.
inline constexpr const char* kCaptureLibraryMessage = "WinPCAP should be installed first!";

// Loads the packet-capture library into the link context (created if need be) unless it is
// loaded. An empty view when the library is ready; else kCaptureLibraryMessage, to be shown
// before the command gives up without starting anything.
[[nodiscard]] std::string_view CaptureLibraryProblem();

} // namespace orvane

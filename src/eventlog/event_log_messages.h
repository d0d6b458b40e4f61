#pragma once
// The messages of the event-log file commands, as the user reads them; both front ends show
// them. A "%d" is filled with a result code.

namespace orvane {

// Saving asks for a read first. The missing "e" is the system's own spelling, kept as users
// know it.
inline constexpr const char* kMsgReadLogFirst = "Pleas read log records first!";
inline constexpr const char* kMsgCannotSaveLogFile = "Cannot save the log file: %d";
inline constexpr const char* kMsgCannotLoadLogFile = "Cannot load the log file: %d";

} // namespace orvane

#pragma once
// The messages of the capture-image actions, as the user reads them. A "%d" or "%u" is filled
// with a code or a device ID.

namespace orvane {

inline constexpr const char* kMsgSelectDevice = "Please select a device first!";
inline constexpr const char* kMsgParentMissing = "Cannot find the parent device: %u";
// Set 485 Test shows the parent's ID signed.
inline constexpr const char* kMsgParentMissingSigned = "Cannot find the parent device: %d";
inline constexpr const char* kMsgCannotConnect = "Cannot connect to the device: %d";
// Scan Image and Dump share this text.
inline constexpr const char* kMsgCannotCapture = "Cannot capture the fingerprint image: %d";
inline constexpr const char* kMsgTraceNotOn = "Cannot turn on the trace mode: %d";
inline constexpr const char* kMsgCannotGetAc = "Cannot get the AC config: %d";
inline constexpr const char* kMsgCannotSet485 = "Cannot set the 485 test config: %d";

// Shown on status line 3 (red) while the trace runs: a result that was not stored.
inline constexpr const char* kMsgTraceResultRefused = "A trace result was refused: %d";
inline constexpr const char* kMsgTraceConnectionLost = "The device closed the trace connection.";

} // namespace orvane

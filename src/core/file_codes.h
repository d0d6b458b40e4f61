#pragma once
// Result codes of the program's own files (device information file, event-log file).

namespace orvane {

inline constexpr int kFileCannotOpen = -202;       // cannot open or create the file
inline constexpr int kFileShortWrite = -203;       // a write fell short
inline constexpr int kFileShortRead = -204;        // fewer bytes than announced
inline constexpr int kFileChecksumMismatch = -205; // the byte sum does not match

} // namespace orvane

#pragma once
// The messages of saving and loading the device list as a device information file, as the user
// reads them; both front ends show them. A "%d" is filled with a result code.

namespace orvane {

inline constexpr const char* kMsgCannotSaveDeviceFile =
    "Cannot save the device information file: %d";
inline constexpr const char* kMsgCannotLoadDeviceFile =
    "Cannot load the device information file: %d";

} // namespace orvane

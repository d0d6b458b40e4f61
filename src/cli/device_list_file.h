#pragma once
// The file the command line keeps its device list in: --devices FILE, else
// $XDG_STATE_HOME/orvane/devices.devinfo (~/.local/state/orvane/devices.devinfo when
// XDG_STATE_HOME is unset or not absolute). The default file is created on its first save,
// readable by its owner only, in folders only the owner may enter.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "registry/device_list.h"

namespace orvane::cli {

inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

struct DeviceListFile {
    std::filesystem::path path;
    bool isDefault = false; // the program's own file, whose folders it creates
};

// --devices when given, else the default file; nullopt when there is no default (neither
// XDG_STATE_HOME nor HOME is an absolute path): the list then lives for one command.
std::optional<DeviceListFile> ChooseDeviceListFile(const std::string& devicesOption);

// Whether something (a file, or anything that keeps a file from being created) is at `path`.
bool PathTaken(const std::filesystem::path& path);

// Why the list could not be saved as `file` (its folder cannot be written, or does not exist
// and may not be created), as a message of the save; empty when nothing stands in the way.
std::string SaveProblem(const DeviceListFile& file);

// Saves the list as `file` (SaveDeviceFile), the default file's missing folders created first
// and a new default file made private. 0 or the save's code.
[[nodiscard]] int SaveDeviceList(const CDeviceList& list, const DeviceListFile& file);

// A file message of both front ends, "Cannot load the device information file: -204", as
// "Cannot load the device information file FILE: -204 (reason)": the file named and the
// code's reason.
std::string FileMessage(std::string_view message, const std::filesystem::path& file);

} // namespace orvane::cli

#include "cli/device_list_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "core/format_text.h"
#include "core/message_reason.h"
#include "core/result_codes.h"
#include "discovery/device_list_messages.h"
#include "registry/device_file.h"

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

// The folder a file goes into ("." for a bare name).
fs::path FolderOf(const fs::path& file) {
    const fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Creates the missing folders of `folder`, each with kPrivateFolderMode.
bool MakeFolders(const fs::path& folder) {
    fs::path at;
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::optional<DeviceListFile> ChooseDeviceListFile(const std::string& devicesOption) {
    if (!devicesOption.empty())
        return DeviceListFile{devicesOption, false};
    std::optional<fs::path> state = AbsoluteVariable("XDG_STATE_HOME");
    if (!state) {
        const auto home = AbsoluteVariable("HOME");
        if (!home)
            return std::nullopt;
        state = *home / ".local" / "state";
    }
    return DeviceListFile{*state / "orvane" / "devices.devinfo", true};
}

bool PathTaken(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string SaveProblem(const DeviceListFile& file) {
    // The nearest folder that exists has to take the file, or the folders the default file
    // needs; --devices gets no folders made for it.
    fs::path folder = FolderOf(file.path);
    if (file.isDefault) {
        while (!PathTaken(folder) && folder.has_relative_path() && folder != folder.parent_path())
            folder = folder.parent_path();
    }
    struct stat st {};
    const bool writable = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                          ::access(folder.c_str(), W_OK | X_OK) == 0;
    if (writable)
        return {};
    return FileMessage(FormatText(kMsgCannotSaveDeviceFile, kFileCannotOpen), file.path);
}

int SaveDeviceList(const CDeviceList& list, const DeviceListFile& file) {
    if (!file.isDefault)
        return SaveDeviceFile(list, file.path);
    if (!MakeFolders(FolderOf(file.path)))
        return kFileCannotOpen;
    return SaveDeviceFile(list, file.path, kPrivateFileMode);
}

std::string FileMessage(std::string_view message, const fs::path& file) {
    std::string text(message);
    // The system's message ends in ": <code>"; the file goes before it.
    const std::size_t at = text.rfind(": ");
    if (at != std::string::npos)
        text.insert(at, " " + file.string());
    return WithReason(text);
}

} // namespace orvane::cli

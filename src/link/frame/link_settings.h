#pragma once
// The link settings: the two pass phrases, the key filler and the terminals' vendor prefix.
// They are shared secrets of a site, kept in a settings file rather than in the program.
//
// Lookup order: an explicit file (--link-config), else $ORVANE_LINK_CONFIG, else
// $XDG_CONFIG_HOME/orvane/link.conf (~/.config/orvane/link.conf), else the administrator's
// /etc/orvane/link.conf, else the link.conf installed beside the program.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::size_t kPassphraseLength = 31;

// The system-wide settings file, installed by the package and kept by the administrator.
inline constexpr const char* kSystemLinkSettings = "/etc/orvane/link.conf";

struct LinkSettings {
    // Each pass phrase with its terminating NUL: all 32 bytes enter the key derivation.
    std::array<std::uint8_t, 32> udpPassphrase{};
    std::array<std::uint8_t, 32> tcpPassphrase{};
    std::array<std::uint8_t, 32> keyFiller{};
    std::array<std::uint8_t, 3> vendorPrefix{};
};

// Parses the text of a settings file. On failure returns nullopt and sets `error` to one line
// naming the file, the line and what is wrong. The error never quotes a secret value.
std::optional<LinkSettings> ParseLinkSettings(std::string_view text, const std::string& fileName,
                                              std::string& error);

std::optional<LinkSettings> LoadLinkSettingsFile(const std::filesystem::path& file,
                                                 std::string& error);

// The file the lookup order selects. `explicitFile` is the --link-config option (may be
// empty), `programDir` the folder of the running program. Environment variables are read
// through `getEnv` and the system-wide file is `systemFile`, so that tests can supply their own.
std::filesystem::path
LocateLinkSettings(const std::string& explicitFile, const std::filesystem::path& programDir,
                   const char* (*getEnv)(const char*) = nullptr,
                   const std::filesystem::path& systemFile = kSystemLinkSettings);

// The folder of the running program (from /proc/self/exe).
std::filesystem::path ProgramDirectory();

// Locates, loads and installs the settings for this process. Returns false with a one-line
// error. Must run before the first frame is sealed; a later call after the keys were derived
// fails.
bool InitLinkSettings(const std::string& explicitFile, std::string& error);

// Installs settings directly (tests, simulator). Fails once the keys have been derived.
bool InstallLinkSettings(const LinkSettings& settings);

// The installed settings; when none were installed, loads them by the lookup order and throws
// std::runtime_error with the one-line message if that fails.
const LinkSettings& CurrentLinkSettings();

} // namespace orvane

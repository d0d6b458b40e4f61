/*
 * Finds, reads and checks the link settings file and holds the one set of settings from which the
 * link keys are derived. InitLinkSettings chains the steps: locate, load, parse, install.
 * CurrentLinkSettings does the same on demand with the default search if nothing was installed,
 * then freezes the settings, so an explicit file has to be installed before its first successful
 * call. The stored settings and the frozen flag are shared by all threads under one mutex.
 */
#include "link/frame/link_settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace orvane {
namespace {

// Returns a view into the caller's text, not a copy, so that text must outlive the result. A
// string of blanks becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length check keeps both digit reads in range. Each pair makes one byte: "7F" gives 7 * 16 +
// 15 = 127. A bad digit stops the loop with earlier bytes already written, so the caller must
// discard `out` on false.
bool ParseHex(std::string_view text, std::uint8_t* out, std::size_t count) {
    if (text.size() != count * 2)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::string Where(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

// Guards both variables below.
std::mutex g_settingsMutex;
std::optional<LinkSettings> g_settings;
bool g_settingsFrozen = false; // set once the keys were derived from them

} // namespace

// Stops at the first problem and describes it in `error`; settings are returned only when all four
// names were given and valid. On success `error` is not touched.
std::optional<LinkSettings> ParseLinkSettings(std::string_view text, const std::string& fileName,
                                              std::string& error) {
    LinkSettings s;
    bool seen[4] = {false, false, false, false};
    // The position in this table is also the index into `seen` and selects the value's format
    // further down, so the order must match those branches.
    static constexpr const char* kKeys[4] = {"udp_passphrase", "tcp_passphrase", "key_filler",
                                             "vendor_prefix"};
    int lineNo = 0;
    std::size_t pos = 0;
    // A missing final newline is fine: the search result is capped at the text size, and pos then
    // moves one past it and ends the loop. Empty text still makes one pass, over an empty line.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so messages give the line's real
        // place in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view content = Trim(line);
        if (content.empty() || content.front() == '#')
            continue;
        // The first '=' splits the line, so a pass phrase may itself contain '='. A '#' counts as
        // a comment only at the start of a line, so it may stand in a value too.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = Where(fileName, lineNo) + "expected 'name = value'";
            return std::nullopt;
        }
        const std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = line.substr(eq + 1);
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (key == kKeys[i])
                index = i;
        if (index < 0) {
            error = Where(fileName, lineNo) + "unknown setting '" + std::string(key) + "'";
            return std::nullopt;
        }
        if (seen[index]) {
            error = Where(fileName, lineNo) + std::string(key) + " is given twice";
            return std::nullopt;
        }
        seen[index] = true;
        if (index < 2) {
            // A pass phrase: exactly what stands between the single space after '=' and the
            // end of the line, without leading or trailing white space.
            value = Trim(value);
            if (value.size() != kPassphraseLength) {
                // The message gives the length found but not the text, which keeps the pass phrase
                // out of error output.
                error = Where(fileName, lineNo) + std::string(key) + " must be exactly 31 " +
                        "characters, found " + std::to_string(value.size());
                return std::nullopt;
            }
            for (char c : value) {
                // Bytes from 0x80 up fail whether char is signed or not: they are either negative,
                // so below 0x20, or above 0x7e. Spaces inside the phrase pass.
                if (c < 0x20 || c > 0x7e) {
                    error = Where(fileName, lineNo) + std::string(key) +
                            " holds a character that is not printable ASCII";
                    return std::nullopt;
                }
            }
            auto& dst = index == 0 ? s.udpPassphrase : s.tcpPassphrase;
            // The byte behind the 31 characters must be zero, since DeriveLinkKey hashes the whole
            // 32-byte buffer.
            dst.fill(0);
            std::copy(value.begin(), value.end(), dst.begin());
        } else if (index == 2) {
            value = Trim(value);
            if (value.size() != 64) {
                error = Where(fileName, lineNo) + "key_filler must be 64 hexadecimal digits, " +
                        "found " + std::to_string(value.size()) + " characters";
                return std::nullopt;
            }
            if (!ParseHex(value, s.keyFiller.data(), 32)) {
                error = Where(fileName, lineNo) + "key_filler holds a character that is not a " +
                        "hexadecimal digit";
                return std::nullopt;
            }
        } else {
            value = Trim(value);
            // Checked before the digits are cut out, because substr throws when its start lies
            // past the end. "0a:1B:2c" becomes "0a1B2c" and then three bytes.
            bool ok = value.size() == 8 && value[2] == ':' && value[5] == ':';
            std::string hex;
            if (ok)
                hex = std::string(value.substr(0, 2)) + std::string(value.substr(3, 2)) +
                      std::string(value.substr(6, 2));
            if (!ok || !ParseHex(hex, s.vendorPrefix.data(), 3)) {
                error = Where(fileName, lineNo) + "vendor_prefix must be three bytes as xx:xx:xx";
                return std::nullopt;
            }
        }
    }
    // Missing names can only be known after the last line, so this message carries no line number.
    for (int i = 0; i < 4; ++i) {
        if (!seen[i]) {
            error = fileName + ": " + kKeys[i] + " is missing";
            return std::nullopt;
        }
    }
    return s;
}

std::optional<LinkSettings> LoadLinkSettingsFile(const std::filesystem::path& file,
                                                 std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot read the link settings file";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is not a read error; it ends in the parser's message that udp_passphrase is
    // missing.
    return ParseLinkSettings(text.str(), file.string(), error);
}

// The explicit file and the environment's file are returned without checking that they exist, so a
// mistyped path fails on loading instead of silently giving way to another file. The user and
// system files count only if they exist. The last choice is again unchecked, so there is always a
// path to name in an error.
std::filesystem::path LocateLinkSettings(const std::string& explicitFile,
                                         const std::filesystem::path& programDir,
                                         const char* (*getEnv)(const char*),
                                         const std::filesystem::path& systemFile) {
    if (getEnv == nullptr)
        getEnv = [](const char* name) -> const char* { return std::getenv(name); };
    if (!explicitFile.empty())
        return explicitFile;
    if (const char* env = getEnv("ORVANE_LINK_CONFIG"); env != nullptr && *env != '\0')
        return env;
    std::filesystem::path user;
    // When XDG_CONFIG_HOME is set, HOME is not consulted, even if the first directory has no
    // link.conf.
    if (const char* xdg = getEnv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        user = std::filesystem::path(xdg) / "orvane" / "link.conf";
    else if (const char* home = getEnv("HOME"); home != nullptr && *home != '\0')
        user = std::filesystem::path(home) / ".config" / "orvane" / "link.conf";
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined counts as absent instead of
    // throwing.
    if (!user.empty() && std::filesystem::exists(user, ec))
        return user;
    if (!systemFile.empty() && std::filesystem::exists(systemFile, ec))
        return systemFile;
    return programDir / "link.conf";
}

// Follows the process's own executable link, so the result does not depend on the directory the
// program was started from unless that link cannot be read.
std::filesystem::path ProgramDirectory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

// Until the freeze a later call replaces the earlier settings; after it, false is returned and
// nothing changes.
bool InstallLinkSettings(const LinkSettings& settings) {
    std::lock_guard lock(g_settingsMutex);
    if (g_settingsFrozen)
        return false;
    g_settings = settings;
    return true;
}

bool InitLinkSettings(const std::string& explicitFile, std::string& error) {
    const auto file = LocateLinkSettings(explicitFile, ProgramDirectory());
    const auto settings = LoadLinkSettingsFile(file, error);
    if (!settings)
        return false;
    if (!InstallLinkSettings(*settings)) {
        error = file.string() + ": the link keys are already in use";
        return false;
    }
    return true;
}

// The lock is held while the file is read, so threads arriving together load it once. If loading
// fails, nothing is stored or frozen, and the next call tries again.
const LinkSettings& CurrentLinkSettings() {
    std::lock_guard lock(g_settingsMutex);
    if (!g_settings) {
        std::string error;
        const auto file = LocateLinkSettings({}, ProgramDirectory());
        g_settings = LoadLinkSettingsFile(file, error);
        if (!g_settings)
            throw std::runtime_error(error);
    }
    // The reference returned below is used after the lock is released. Freezing stops
    // InstallLinkSettings from overwriting the object under its reader, or from leaving settings
    // that differ from the derived keys.
    g_settingsFrozen = true;
    return *g_settings;
}

} // namespace orvane

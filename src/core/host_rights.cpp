/*
 * Finds out whether the process holds a capability and words the hint for a missing one. Result
 * codes are mapped to the right they may have lacked, the effective set is read from the proc
 * status text, and a hint is added only when the right is absent from it.
 */
#include "core/host_rights.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "core/result_codes.h"

namespace orvane {

std::string_view RightName(HostRight right) {
    return right == HostRight::NetRaw ? "cap_net_raw" : "cap_net_admin";
}

std::string MissingRightHint(HostRight right) {
    return "needs " + std::string(RightName(right)) + ": run as root or see orvane-setcap(8)";
}

std::string MissingPingRightHint() {
    return "needs " + std::string(RightName(HostRight::NetRaw)) +
           " or a group in net.ipv4.ping_group_range: run as root or see orvane-setcap(8)";
}

std::optional<std::uint64_t> EffectiveCapabilities(std::string_view procStatus) {
    constexpr std::string_view kKey = "CapEff:";
    std::size_t at = 0;
    while (at < procStatus.size()) {
        // The last line may lack its newline; find then gives npos and min cuts it to the text's
        // end.
        const std::size_t end = std::min(procStatus.find('\n', at), procStatus.size());
        std::string_view line = procStatus.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        std::uint64_t value = 0;
        // The value is bare hexadecimal: 0000000000003000 has bits 12 and 13 set, so both rights
        // are held. Parsing stops at the first other character, and a line without any digit gives
        // nullopt.
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value, 16);
        if (ec != std::errc{} || ptr == line.data())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

bool ProcessHasRight(HostRight right) {
    // The file is read afresh on each call, so a changed capability set is noticed. If it cannot
    // be read, the text stays empty and the right counts as missing.
    std::ifstream file("/proc/self/status");
    std::ostringstream text;
    text << file.rdbuf();
    const auto caps = EffectiveCapabilities(text.str());
    // The enum values are the bit numbers; the shift binds tighter than the &, so 0x2000 >> 13 & 1
    // is 1 for NetRaw.
    return caps && (*caps >> static_cast<int>(right) & 1u) != 0;
}

bool IsPermissionError(int error) {
    return error == EPERM || error == EACCES;
}

std::optional<HostRight> RightForResult(int code) {
    switch (code) {
    case kCaptureOpenFailed:
    case kErrPingFailed:
        return HostRight::NetRaw;
    case kErrRouteNotSet:
        return HostRight::NetAdmin;
    default:
        return std::nullopt;
    }
}

std::string MissingRightHintFor(int code) {
    const auto right = RightForResult(code);
    if (!right || ProcessHasRight(*right))
        return {};
    return MissingRightHint(*right);
}

std::string WithMissingRight(std::string message, int code) {
    const std::string hint = MissingRightHintFor(code);
    return hint.empty() ? message : message + "\n" + hint;
}

std::string WithMissingRight(std::string message, HostRight right) {
    return ProcessHasRight(right) ? message : message + "\n" + MissingRightHint(right);
}

} // namespace orvane

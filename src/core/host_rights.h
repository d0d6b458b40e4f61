#pragma once
// The host rights the link layer needs beyond an ordinary user's: cap_net_raw for packet
// capture, the ARP watch and raw ICMP, cap_net_admin for the link-local routes. When an action
// fails for lack of one, the program's message stays as it is and one hint line names the
// missing right.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class HostRight {
    NetAdmin = 12, // CAP_NET_ADMIN: link-local routes, reading the firewall rules
    NetRaw = 13,   // CAP_NET_RAW: packet capture, the ARP watch, raw ICMP
};

// "cap_net_raw" / "cap_net_admin".
std::string_view RightName(HostRight right);

// "needs cap_net_raw: run as root or see orvane-setcap(8)".
std::string MissingRightHint(HostRight right);

// What a ping needs when neither kind of ICMP socket opens: "needs cap_net_raw or a group in
// net.ipv4.ping_group_range: run as root or see orvane-setcap(8)".
std::string MissingPingRightHint();

// The effective capability set ("CapEff:" line) of a /proc/<pid>/status text; nullopt when the
// line is missing or not hexadecimal.
std::optional<std::uint64_t> EffectiveCapabilities(std::string_view procStatus);

// True when this process holds `right` in its effective set (read from /proc/self/status).
bool ProcessHasRight(HostRight right);

// True for the errno values of a refused right (EPERM, EACCES).
bool IsPermissionError(int error);

// The right a failed result code of capture, ARP watch, route or ping may have lacked.
std::optional<HostRight> RightForResult(int code);

// The hint for a failed result code when this process lacks the right that code needs; empty
// otherwise (the failure had another cause).
std::string MissingRightHintFor(int code);

// `message` with the hint on a second line when this process lacks the right `code` needs
// (or `right`); else `message` as it is.
std::string WithMissingRight(std::string message, int code);
std::string WithMissingRight(std::string message, HostRight right);

} // namespace orvane

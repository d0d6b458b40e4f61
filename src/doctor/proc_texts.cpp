/*
 * Turns texts from /proc into values and verdicts without touching the system, so the caller
 * supplies the text, the groups and whether a raw socket opened. The parsers share a word splitter
 * and a strict number reader, and report malformed input as nullopt or by leaving the entry out.
 * The judging functions turn such a gap into a fallback or a warning instead of guessing a value.
 */
#include "doctor/proc_texts.h"

#include <charconv>
#include <sstream>

#include "core/host_rights.h"

namespace orvane {
namespace {

// Splits on blanks and line ends.
std::vector<std::string_view> Words(std::string_view text) {
    // The words are views into `text` and are valid only as long as its characters are. Runs of
    // blanks yield no empty words: "1\t0\n" gives "1" and "0".
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() &&
               std::string_view(" \t\n\r").find(text[at]) != std::string_view::npos)
            ++at;
        std::size_t end = at;
        while (end < text.size() &&
               std::string_view(" \t\n\r").find(text[end]) == std::string_view::npos)
            ++end;
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The whole word must be a number that fits T. "12x" fails because characters are left over, "-1"
// fails for an unsigned type, and an overflow fails through `ec`.
template <class T> std::optional<T> Number(std::string_view word, int base = 10) {
    T value{};
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (ec != std::errc{} || ptr != word.data() + word.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<GroupRange> ParsePingGroupRange(std::string_view text) {
    const auto words = Words(text);
    if (words.size() != 2)
        return std::nullopt;
    const auto low = Number<std::uint32_t>(words[0]);
    const auto high = Number<std::uint32_t>(words[1]);
    if (!low || !high)
        return std::nullopt;
    return GroupRange{*low, *high};
}

CheckResult JudgeIcmp(std::string_view pingGroupRange, const std::vector<std::uint32_t>& groups,
                      bool rawAllowed) {
    CheckResult r{"icmp", Verdict::Pass, {}, {}};
    const auto range = ParsePingGroupRange(pingGroupRange);
    if (range) {
        for (const std::uint32_t gid : groups) {
            // Both ends are inclusive. The kernel's default range "1 0" has its low end above its
            // high end, so no group can match and the raw socket decides.
            if (gid >= range->low && gid <= range->high) {
                r.detail = "ICMP datagram socket allowed (group " + std::to_string(gid) +
                           " in ping_group_range " + std::to_string(range->low) + " " +
                           std::to_string(range->high) + ")";
                return r;
            }
        }
    }
    // An unreadable range is not a failure in itself; raw ICMP can still pass the check.
    const std::string rangeText =
        range ? std::to_string(range->low) + " " + std::to_string(range->high) : "unreadable";
    if (rawAllowed) {
        r.detail =
            "raw ICMP socket allowed (ping_group_range " + rangeText + " does not hold our groups)";
        return r;
    }
    r.verdict = Verdict::Fail;
    r.detail = "no ICMP socket: ping_group_range " + rangeText +
               " does not hold our groups and raw ICMP is refused";
    r.advice = "let our group open ICMP datagram sockets (sysctl net.ipv4.ping_group_range), or " +
               MissingRightHint(HostRight::NetRaw);
    return r;
}

CheckResult JudgeRouteRight(std::string_view procStatus) {
    CheckResult r{"routes", Verdict::Pass, {}, {}};
    const auto caps = EffectiveCapabilities(procStatus);
    // Without the set, the right is neither proven nor ruled out, hence a warning.
    if (!caps) {
        r.verdict = Verdict::Warn;
        r.detail = "the effective capabilities could not be read";
        r.advice = "link-local routes may not be added; " + MissingRightHint(HostRight::NetAdmin);
        return r;
    }
    // The shift binds tighter than `&`, so this tests one bit. The enumerator's value must be the
    // kernel's capability number: with CAP_NET_ADMIN as 12, a set of 0x1000 gives 1.
    if ((*caps >> static_cast<int>(HostRight::NetAdmin) & 1u) != 0) {
        r.detail = "cap_net_admin held: link-local routes can be added";
        return r;
    }
    r.verdict = Verdict::Fail;
    r.detail = "cap_net_admin not held: no link-local route (169.254.0.0/16) can be added";
    r.advice = MissingRightHint(HostRight::NetAdmin);
    return r;
}

std::vector<std::uint64_t> UdpPortInodes(std::string_view procNetUdp, std::uint16_t port) {
    // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid  timeout
    // inode"
    std::vector<std::uint64_t> inodes;
    std::size_t at = procNetUdp.find('\n'); // past the heading
    while (at != std::string_view::npos && at < procNetUdp.size()) {
        // When no further line end exists, find returns npos, the largest value, and min picks the
        // text's size. The last line is thus read even without a line end.
        const std::size_t end = std::min(procNetUdp.find('\n', at + 1), procNetUdp.size());
        const auto words = Words(procNetUdp.substr(at, end - at));
        at = end;
        if (words.size() < 10)
            continue;
        // The address and port are hexadecimal: "00000000:C80A" is port 51210 on all addresses.
        // Only the port is compared, so sockets bound to any local address count.
        const std::string_view local = words[1];
        const std::size_t colon = local.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto localPort = Number<std::uint32_t>(local.substr(colon + 1), 16);
        // The heading names more columns than a row has words, because the queue and timer pairs
        // are each joined by a colon. The inode is the tenth word.
        const auto inode = Number<std::uint64_t>(words[9]);
        if (localPort && *localPort == port && inode && *inode != 0)
            inodes.push_back(*inode);
    }
    return inodes;
}

} // namespace orvane

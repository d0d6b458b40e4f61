#pragma once
// The host preflight: whether this PC can find and reach the terminals. Each check looks at one
// thing the link layer relies on and says what to do when it is missing. Nothing is changed
// on the host: no route is added, the firewall is only read, the port and capture handle are
// released at once.

#include <chrono>
#include <string>
#include <vector>

#include "doctor/check.h"

namespace orvane {

struct DoctorOptions {
    std::string localAddress; // --local; empty: the address the interface choice selects
    std::string linkConfig;   // --link-config; empty: the lookup order
    // Where a given local address came from, for the adapters check's detail.
    std::string localSource = "given with --local";
};

// How long the firewall check waits for the nft program (it usually answers in a few tens of
// milliseconds); a program still busy then is killed and the check warns.
inline constexpr std::chrono::seconds kFirewallReadTimeout{5};

// Every check in order: adapters, link settings, capture, icmp, routes, udp port, firewall.
// Takes a few hundred milliseconds (the nft program, the capture handle), kFirewallReadTimeout
// and a little more when nft hangs: run it off a window's thread.
std::vector<CheckResult> RunHostChecks(const DoctorOptions& options);

// True when no check failed; with `strict` a warning counts as a failure.
bool ChecksPassed(const std::vector<CheckResult>& checks, bool strict = false);

} // namespace orvane

#pragma once
// One check of the host preflight: what was looked at, how it went, and what to do about it.

#include <string>
#include <string_view>

namespace orvane {

enum class Verdict { Pass, Warn, Fail };

struct CheckResult {
    std::string name; // a short label: "adapters", "capture", ...
    Verdict verdict = Verdict::Pass;
    std::string detail; // what was found
    std::string advice; // what to do; empty when nothing is needed
};

// "pass", "warn", "fail".
std::string_view VerdictText(Verdict verdict);

} // namespace orvane

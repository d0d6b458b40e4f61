/*
 * Prints the findings and answers whether to hold the settings back; refusals end the call before
 * the warnings are looked at, so force cannot lift them.
 */
#include "cli/settings_refusal.h"

#include <string>

namespace orvane::cli {

bool ReportSettingsCheck(std::FILE* err, std::string_view command, const SettingsCheck& check,
                         bool force) {
    const std::string prefix = "orvane: " + std::string(command) + ": ";
    for (const std::string& refusal : check.refusals)
        std::fprintf(err, "%s%s\n", prefix.c_str(), refusal.c_str());
    if (!check.refusals.empty())
        return true;
    for (const std::string& warning : check.warnings)
        std::fprintf(err, "%s%s%s\n", prefix.c_str(), force ? "warning: " : "", warning.c_str());
    // With force the warnings are already printed, marked as such, and the caller may still send.
    if (check.warnings.empty() || force)
        return false;
    std::fprintf(err, "%snothing was written; add --force to write the settings anyway\n",
                 prefix.c_str());
    return true;
}

} // namespace orvane::cli

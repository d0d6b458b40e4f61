/*
 * Joins the checks, in the order given, into one text with aligned columns.
 */
#include "doctor/check_report.h"

#include "core/format_text.h"
#include "core/terminal_text.h"

namespace orvane {

std::string CheckReport(const std::vector<CheckResult>& checks) {
    std::string text;
    for (const CheckResult& c : checks) {
        text += FormatText("%-4s  %-13s  %s\n", std::string(VerdictText(c.verdict)).c_str(),
                           c.name.c_str(), EscapeTerminalText(c.detail).c_str());
        // The 21 spaces are the 4 + 2 + 13 + 2 columns before the detail, so the arrow starts
        // below it.
        if (!c.advice.empty())
            text += std::string(21, ' ') + "-> " + EscapeTerminalText(c.advice) + "\n";
    }
    return text;
}

} // namespace orvane

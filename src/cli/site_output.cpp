/*
 * Gathers the warnings about a site once, as a vector that the stderr printer and the JSON builder
 * both take, so the two outputs show the same findings.
 */
#include "cli/site_output.h"

#include "core/terminal_text.h"
#include "link/host/link_context.h"

namespace orvane::cli {

std::vector<SiteWarning> SiteWarnings(const CDeviceList& list) {
    std::vector<Adapter> adapters;
    // A failed listing gives the same empty result as a site without warnings; the caller cannot
    // tell them apart.
    if (EnumerateAdapters(adapters) != 0)
        return {};
    return DiagnoseSite(list, adapters, TextVoice::CommandLine);
}

void PrintSiteWarnings(std::FILE* err, const std::vector<SiteWarning>& warnings) {
    // Adapter names come from the system; they are escaped like any other outside text.
    for (const SiteWarning& w : warnings) {
        std::fprintf(err, "orvane: warning: %s %s\n", EscapeTerminalText(w.text).c_str(),
                     EscapeTerminalText(w.advice).c_str());
    }
}

nlohmann::ordered_json SiteWarningsJson(const std::vector<SiteWarning>& warnings) {
    // Made an array explicitly, so no warnings gives [] and not null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const SiteWarning& w : warnings) {
        array.push_back({{"kind", SiteWarningKindName(w.kind)},
                         {"ids", w.deviceIds},
                         {"text", w.text},
                         {"advice", w.advice}});
    }
    return array;
}

} // namespace orvane::cli

// The link settings file: a refused file gives one line that names the file; accepted settings
// carry pass phrases that fit their buffers with the terminating NUL.

#include <algorithm>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto settings = ParseLinkSettings(text, "site.conf", error);
    if (!settings) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(error.find('\n') == std::string::npos);
        FUZZ_CHECK(error.rfind("site.conf", 0) == 0);
        return 0;
    }
    for (const auto* phrase : {&settings->udpPassphrase, &settings->tcpPassphrase})
        FUZZ_CHECK(std::find(phrase->begin(), phrase->end(), 0) != phrase->end());
    // A file that parsed once parses again to the same settings.
    std::string again;
    const auto second = ParseLinkSettings(text, "site.conf", again);
    FUZZ_CHECK(second && second->udpPassphrase == settings->udpPassphrase &&
               second->vendorPrefix == settings->vendorPrefix);
    return 0;
}

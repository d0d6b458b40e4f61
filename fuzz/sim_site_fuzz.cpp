// The simulator's site file: a refused site gives one line; an accepted one holds no more
// terminals than the text could describe.

#include <string>

#include "fuzz_support.h"
#include "site.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    using namespace orvane::fuzz;
    constexpr std::array<std::uint8_t, 3> kPrefix = {0x02, 0x4F, 0x56};
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::Site site;
    std::string error;
    if (!sim::ParseSite(text, kPrefix, site, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(error.find('\n') == std::string::npos);
        return 0;
    }
    // Each terminal takes at least the braces of its object.
    FUZZ_CHECK(site.terminals.size() * 2 <= size);
    return 0;
}

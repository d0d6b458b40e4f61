// The host preflight's readers of texts the program does not control: the `nft -j list
// ruleset` document (from whatever nft is first on the PATH) and the kernel's /proc texts
// (ping_group_range, /proc/self/status, /proc/net/udp). Each text gives a verdict and never
// an exception (an exception that escapes is a crash here); every verdict that is not a pass
// says what to do.
//
// Seeds: real `nft -j list ruleset` output of the rule sets in fuzz/nft/ (fuzz/make_nft_seeds
// writes them inside a network namespace of its own) and /proc texts as the kernel writes them.

#include <string>
#include <string_view>

#include "core/host_rights.h"
#include "doctor/firewall_rules.h"
#include "doctor/proc_texts.h"
#include "fuzz_support.h"

namespace {

void CheckVerdict(const orvane::CheckResult& r) {
    using orvane::Verdict;
    FUZZ_CHECK(!r.detail.empty());
    FUZZ_CHECK((r.verdict == Verdict::Pass) == r.advice.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const CheckResult firewall = JudgeFirewall(text, 51210);
    CheckVerdict(firewall);
    FUZZ_CHECK(firewall.name == "firewall");

    // ping_group_range: two numbers or nothing; what was read reads back the same.
    if (const auto range = ParsePingGroupRange(text)) {
        const auto again = ParsePingGroupRange(std::to_string(range->low) + "\t" +
                                               std::to_string(range->high) + "\n");
        FUZZ_CHECK(again && again->low == range->low && again->high == range->high);
    }
    for (const bool raw : {false, true})
        CheckVerdict(JudgeIcmp(text, {0, 1000, 4294967295u}, raw));

    CheckVerdict(JudgeRouteRight(text));
    (void)EffectiveCapabilities(text);
    for (const std::uint64_t inode : UdpPortInodes(text, 51210))
        FUZZ_CHECK(inode != 0);
    return 0;
}

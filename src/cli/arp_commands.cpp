// The commands that find terminals by their ARP traffic: adv-search and detect; and the check
// that every command needing the capture library makes first.

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "discovery/arp_workers.h"
#include "link/host/capture_library_check.h"

namespace orvane::cli {
namespace {

// What to install, under the message when the capture library cannot be loaded.
constexpr const char* kCaptureLibraryHint =
    "Install the packet-capture library (Debian: apt-get install libpcap0.8).";

} // namespace

// An empty problem text means the library is usable. Otherwise the problem and the install hint
// are printed, and the caller only has to return a failure.
bool CaptureLibraryReady(CommandContext& context) {
    const std::string_view problem = CaptureLibraryProblem();
    if (problem.empty())
        return true;
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    std::fprintf(context.err, "%.*s\n%s\n", static_cast<int>(problem.size()), problem.data(),
                 kCaptureLibraryHint);
    return false;
}

int RunAdvancedSearch(CommandContext& context) {
    // Arguments are checked before the library, so wrong usage is reported as such even on a
    // machine without it.
    if (!TakesNoArguments(context))
        return kExitUsage;
    if (!CaptureLibraryReady(context))
        return kExitFailed;
    return RunDiscoveryWorker(context, AdvancedSearchWorker, true);
}

int RunDetect(CommandContext& context) {
    const auto& args = context.options.args;
    int passes = kDefaultDetectPasses;
    for (std::size_t i = 0; i < args.size();) {
        std::string value, error;
        if (args[i] != "--passes" && args[i].rfind("--passes=", 0) != 0) {
            std::fprintf(context.err, "orvane: detect: unknown argument %s\n", args[i].c_str());
            return kExitUsage;
        }
        if (!TakeOptionValue(args, i, "--passes", value, error)) {
            std::fprintf(context.err, "orvane: %s\n", error.c_str());
            return kExitUsage;
        }
        // The tests run left to right and guard std::stoi: at most four characters, all digits, so
        // it can neither throw nor overflow. "0" and "0000" fail the last test, "0012" gives 12,
        // and a sign is refused.
        if (value.empty() || value.size() > 4 ||
            value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1) {
            std::fprintf(context.err, "orvane: --passes needs a number from 1 to 9999\n");
            return kExitUsage;
        }
        passes = std::stoi(value);
    }
    if (!CaptureLibraryReady(context))
        return kExitFailed;
    // The runner calls its worker without a pass count, so the lambda carries `passes` along by
    // value and adds it to the call.
    return RunDiscoveryWorker(context,
                              [passes](WorkerHost& host, ViewHooks& views, CDeviceList& list,
                                       const DiscoveryEndpoint& endpoint) {
                                  return DetectWorker(host, views, list, endpoint, passes);
                              });
}

} // namespace orvane::cli

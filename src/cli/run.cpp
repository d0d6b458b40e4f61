#include <cerrno>
#include <sys/stat.h>

#include "cli/commands.h"
#include "cli/reason_host.h"
#include "core/ipv4_text.h"
#include "link/frame/link_settings.h"
#include "link/host/link_context.h"
#include "registry/device_file.h"

namespace orvane::cli {
namespace {

using CommandFunction = int (*)(CommandContext&);

struct Command {
    const char* name;
    CommandFunction run;
};

constexpr Command kCommands[] = {
    {"interfaces", RunInterfaces},
    {"search", RunSearch},
    {"adv-search", RunAdvancedSearch},
    {"detect", RunDetect},
    {"refresh", RunRefresh},
    {"list", RunList},
    {"show", RunShow},
    {"set", RunSet},
    {"add", RunAdd},
    {"delete", RunDelete},
    {"delete-all", RunDeleteAll},
    {"apply-others", RunApplyOthers},
    {"image", RunImage},
    {"log", RunLog},
    {"ping", RunPing},
    {"capture", RunCapture},
    {"test", RunTest},
    {"doctor", RunDoctor},
};

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

int RunCli(const std::vector<std::string>& argv, CDeviceList& list, std::FILE* out,
           std::FILE* err) {
    std::string error;
    const auto options = ParseGlobalOptions(argv, error);
    if (!options) {
        std::fprintf(err, "orvane: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(kUsage, out);
        return kExitDone;
    }
    CommandFunction run = nullptr;
    for (const auto& command : kCommands) {
        if (options->command == command.name)
            run = command.run;
    }
    if (!run) {
        std::fprintf(err, "orvane: unknown command %s\n%s", options->command.c_str(), kUsage);
        return kExitUsage;
    }

    if (!options->localAddress.empty() && !ParseIpv4(options->localAddress)) {
        std::fprintf(err, "orvane: --local needs an IPv4 address, not %s\n",
                     options->localAddress.c_str());
        return kExitUsage;
    }
    // The doctor reports a bad settings file as one of its checks.
    if (!InitLinkSettings(options->linkConfig, error) && options->command != "doctor") {
        std::fprintf(err, "%s\n", error.c_str());
        return kExitUsage;
    }

    const bool withFile = !options->devicesFile.empty();
    if (withFile && FileExists(options->devicesFile)) {
        const int rc = LoadDeviceFile(list, options->devicesFile);
        if (rc != 0) {
            std::fprintf(err, "Cannot load the device information file: %d%s\n", rc,
                         ReasonSuffix(rc).c_str());
            return kExitFailed;
        }
    }
    const auto before = withFile ? EncodeDeviceFile(list) : std::vector<std::uint8_t>{};

    CommandContext context{*options, list, out, err};
    int status = run(context);
    // Removes the link-local routes that listing the adapters added.
    DestroyLinkContext();

    if (withFile && EncodeDeviceFile(list) != before) {
        const int rc = SaveDeviceFile(list, options->devicesFile);
        if (rc != 0) {
            std::fprintf(err, "Cannot save the device information file: %d%s\n", rc,
                         ReasonSuffix(rc).c_str());
            status = kExitFailed;
        }
    }
    return status;
}

} // namespace orvane::cli

#include <algorithm>

#include "cli/commands.h"
#include "cli/device_list_file.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "cli/usage_check.h"
#include "core/format_text.h"
#include "core/guarded_run.h"
#include "core/ipv4_text.h"
#include "core/version.h"
#include "discovery/device_list_messages.h"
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
    {"provision", RunProvision},
    {"image", RunImage},
    {"log", RunLog},
    {"collect", RunCollect},
    {"archive", RunArchive},
    {"ping", RunPing},
    {"capture", RunCapture},
    {"test", RunTest},
    {"doctor", RunDoctor},
};

// The commands whose purpose is a changed list. Others change it only by the way (a status
// flag) and learn at the end whether the file took it.
bool ChangesTheList(const std::string& command) {
    static const char* const kChanging[] = {"search", "refresh", "adv-search", "detect",
                                            "add",    "delete",  "delete-all", "provision"};
    return std::find_if(std::begin(kChanging), std::end(kChanging),
                        [&](const char* name) { return command == name; }) != std::end(kChanging);
}

// The commands that never look at the device list: they neither load nor save it, so a list
// file they could not read (one a `sudo orvane` left to root, say) does not stop them.
bool IgnoresTheList(const std::string& command) {
    return command == "interfaces" || command == "archive" || command == "doctor";
}

// `orvane help [COMMAND]`.
int RunHelp(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.empty()) {
        std::fputs(HelpText(CliHelp()).c_str(), out);
        return kExitDone;
    }
    if (const HelpCommand* command = FindHelpCommand(CliHelp(), args[0]);
        command != nullptr && args.size() == 1) {
        std::fputs(CommandHelpText(CliHelp(), *command).c_str(), out);
        return kExitDone;
    }
    const std::string problem = args.size() > 1 ? "help takes one command"
                                                : UnknownWord("command", args[0], CommandNames());
    std::fprintf(err, "%s\n", UsageLine(problem).c_str());
    return kExitUsage;
}

} // namespace

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const auto& command : kCommands)
        names.emplace_back(command.name);
    return names;
}

int RunCli(const std::vector<std::string>& argv, CDeviceList& list, std::FILE* out,
           std::FILE* err) {
    return RunCli(argv, list, out, err, nullptr);
}

int RunCli(const std::vector<std::string>& argv, CDeviceList& list, std::FILE* out, std::FILE* err,
           const CommandRunner& replacement) {
    std::string error;
    auto options = ParseGlobalOptions(argv, error);
    if (!options) {
        std::fprintf(err, "%s\n", UsageLine(error).c_str());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(HelpText(CliHelp()).c_str(), out);
        return kExitDone;
    }
    if (options->version) {
        std::fprintf(out, "orvane %s\n", kVersion);
        return kExitDone;
    }
    if (options->command == "help")
        return RunHelp(options->args, out, err);
    CommandFunction run = nullptr;
    for (const auto& command : kCommands) {
        if (options->command == command.name)
            run = command.run;
    }
    const HelpCommand* help = FindHelpCommand(CliHelp(), options->command);
    if (!run || !help) {
        std::fprintf(err, "%s\n",
                     UsageLine(UnknownWord("command", options->command, CommandNames())).c_str());
        return kExitUsage;
    }
    // --json goes before the command or anywhere among its options: one rule for every command.
    if (TakeFlag(*help, options->args, "--json"))
        options->json = true;
    if (AsksForHelp(*help, options->args)) {
        std::fputs(CommandHelpText(CliHelp(), *help).c_str(), out);
        return kExitDone;
    }
    if (!CheckCommandOptions(*help, options->args, error, CliHelp().options)) {
        std::fprintf(err, "%s\n", UsageLine(error, help->name).c_str());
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

    const std::optional<DeviceListFile> file = IgnoresTheList(options->command)
                                                   ? std::nullopt
                                                   : ChooseDeviceListFile(options->devicesFile);
    if (file && PathTaken(file->path)) {
        const int rc = LoadDeviceFile(list, file->path);
        if (rc != 0) {
            std::fprintf(err, "%s\n",
                         FileMessage(FormatText(kMsgCannotLoadDeviceFile, rc), file->path).c_str());
            return kExitFailed;
        }
    }
    const bool noListYet = !file || !PathTaken(file->path);
    // A command that is there to change the list learns before its work that it could not be
    // kept.
    if (file && ChangesTheList(options->command)) {
        if (const std::string problem = SaveProblem(*file); !problem.empty()) {
            std::fprintf(err, "%s\n", problem.c_str());
            return kExitFailed;
        }
    }
    const auto before = ListContents(list);

    const InterruptWatch interrupts;
    CommandContext context{*options, list, out, err};
    int status = kExitFailed;
    // The command and the workers it runs on this thread: whatever escapes them ends the
    // command with one line. The list it may have left half-changed is not saved, so the
    // device file stays as it was.
    const std::optional<std::string> internalError = CatchInternalError(
        options->command, [&] { status = replacement ? replacement(context) : run(context); });
    // Removes the link-local routes that listing the adapters added.
    DestroyLinkContext();
    if (internalError) {
        std::fprintf(err, "%s\n", internalError->c_str());
        return kExitFailed;
    }
    // An interrupted command may have left the list half-changed (devices marked unread
    // because their read was stopped): the file keeps the list as it was.
    if (const int signal = InterruptWatch::Signal();
        signal != 0 && !InterruptWatch::SignalEndsCommand()) {
        std::fprintf(err, "orvane: interrupted; the device list was not changed\n");
        return kExitSignalBase + signal;
    }

    if (noListYet && options->command == "list" && status == kExitDone)
        std::fprintf(err, "The device list is empty: run 'orvane search' first.\n");
    if (file && ListContents(list) != before) {
        const int rc = SaveDeviceList(list, *file);
        if (rc != 0) {
            std::fprintf(err, "%s\n",
                         FileMessage(FormatText(kMsgCannotSaveDeviceFile, rc), file->path).c_str());
            status = kExitFailed;
        }
    }
    return status;
}

} // namespace orvane::cli

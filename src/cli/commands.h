#pragma once
// The commands of `orvane`. Each takes what follows its name on the command line and returns
// the exit status; results go to stdout, messages to stderr.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "discovery/search_workers.h"
#include "registry/device_list.h"
#include "registry/device_selection.h"

namespace orvane::cli {

struct CommandContext {
    const GlobalOptions& options;
    CDeviceList& list;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

int RunList(CommandContext& context);
int RunShow(CommandContext& context);
int RunInterfaces(CommandContext& context);
int RunSearch(CommandContext& context);
int RunRefresh(CommandContext& context);
int RunWatch(CommandContext& context);
int RunSet(CommandContext& context);
int RunAdd(CommandContext& context);
int RunDelete(CommandContext& context);
int RunDeleteAll(CommandContext& context);
int RunApplyOthers(CommandContext& context);
int RunProvision(CommandContext& context);
int RunImage(CommandContext& context);
int RunLog(CommandContext& context);
int RunCollect(CommandContext& context);
int RunArchive(CommandContext& context);

// Re-reads one device's settings from the device and prints them.
int RunShowRefreshed(CommandContext& context, std::uint32_t deviceId, bool afterWrite = false);

int RunAdvancedSearch(CommandContext& context);
// Loads the capture library for adv-search, detect and capture; when it cannot, prints the
// message and what to install, and returns false: the command then runs nothing.
bool CaptureLibraryReady(CommandContext& context);
int RunDetect(CommandContext& context);
int RunPing(CommandContext& context);
int RunCapture(CommandContext& context);
int RunTest(CommandContext& context);
int RunDoctor(CommandContext& context);

// A worker of the discovery commands (search, refresh, and those built the same way).
using DiscoveryWorker = std::function<int(WorkerHost& host, ViewHooks& views, CDeviceList& list,
                                          const DiscoveryEndpoint& endpoint)>;

// Runs a discovery worker: the local address from --local or the interface choice, progress
// and messages on stderr, Ctrl-C as a stop request. Prints the device list afterwards unless
// the worker showed a message (which is a failure). The command's arguments are checked first.
// `diagnoseSite` adds the warnings about the site: on stderr, and in JSON the document becomes
// {"devices": [...], "warnings": [...]}.
int RunDiscoveryWorker(CommandContext& context, const DiscoveryWorker& worker,
                       bool diagnoseSite = false);

// False, with a usage message, when the command was given arguments.
bool TakesNoArguments(CommandContext& context);

// The word of --local that searches on every adapter at once.
inline constexpr std::string_view kAllAdapters = "all";
bool AllAdaptersChosen(const CommandContext& context);

// --local, else the address the interface choice selects (also with --local all). Returns the exit
// status: kExitDone, kExitFailed (with a message) when the adapters cannot be listed, kExitUsage
// when --local is an address of no adapter.
[[nodiscard]] int LocalAddress(CommandContext& context, std::string& local);

// The endpoint of a search (search, refresh, adv-search, watch): as LocalAddress, and with
// --local all a socket on every adapter. Returns LocalAddress's exit status.
[[nodiscard]] int SearchEndpoint(CommandContext& context, DiscoveryEndpoint& endpoint);

// The local address for commands to one device: with --local all the adapter the device was
// found through (DeviceLocalAddress), else as LocalAddress.
[[nodiscard]] int LocalAddressFor(CommandContext& context, std::uint32_t deviceId,
                                  std::string& local);

// For a command on several devices that runs on one adapter (capture, test): with --local all
// the adapter of the first checked terminal, else as LocalAddress.
[[nodiscard]] int SelectionLocalAddress(CommandContext& context, const DeviceSelection& selection,
                                        std::string& local);

// Parses a device ID argument ("%u"); false for anything else.
bool ParseDeviceId(const std::string& text, std::uint32_t& deviceId);

// A port number 0 .. 65535 in decimal; nullopt for anything else.
std::optional<std::int32_t> PortNumber(const std::string& text);

// The device list (table or JSON) on the output stream.
void PrintList(CommandContext& context);
// One device's settings (or its JSON object, with the slaves of `slot`) on the output stream.
void PrintDevice(CommandContext& context, const DeviceInfo& device,
                 const DeviceSlot* slot = nullptr);

// The names of the commands `orvane` runs, in the order of its dispatch table.
std::vector<std::string> CommandNames();

// Runs the whole program on `list`: options, link settings, device file, command. Returns
// the exit status. Whatever a command lets escape ends it with "Internal error in <command>:
// <what>" on `err` and exit status 1, the device file not written.
int RunCli(const std::vector<std::string>& argv, CDeviceList& list, std::FILE* out = stdout,
           std::FILE* err = stderr);

// The same, with `replacement` run in place of the function of the command that `argv` names
// (which must still be one of the program's commands): what the program does around every
// command, tried with a command of a test's own.
using CommandRunner = std::function<int(CommandContext&)>;
int RunCli(const std::vector<std::string>& argv, CDeviceList& list, std::FILE* out, std::FILE* err,
           const CommandRunner& replacement);

} // namespace orvane::cli

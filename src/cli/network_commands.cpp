// The commands that talk to the terminals: interfaces, search, refresh, set, show --refresh.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "cli/device_output.h"
#include "cli/interrupt.h"
#include "cli/reason_host.h"
#include "cli/settings_refusal.h"
#include "cli/site_output.h"
#include "core/ipv4_text.h"
#include "core/terminal_text.h"
#include "discovery/null_view_hooks.h"
#include "discovery/provision_run.h"
#include "discovery/search_workers.h"
#include "discovery/settings_apply.h"
#include "link/host/adapter_readiness.h"
#include "link/host/link_context.h"

namespace orvane::cli {
namespace {

// The interface choice: each adapter's first IPv4 address (adding the link-local route
// through it, as the desktop program does when it fills its interface box).
bool InterfaceChoice(CommandContext& context, std::vector<std::string>& entries,
                     std::vector<Adapter>& adapters) {
    // Listing through the link context is what adds the route. EnumerateAdapters, used elsewhere
    // in this file, takes no context and just fills the adapters.
    const int rc = ListAdapters(GetLinkContext(), adapters);
    if (rc != 0) {
        std::fprintf(context.err, "Cannot list the network interfaces: %d%s\n", rc,
                     ReasonSuffix(rc).c_str());
        return false;
    }
    entries = InterfaceAddresses(adapters);
    return true;
}

std::string NoAnswerLine(std::uint32_t deviceId) {
    return "orvane: Device " + std::to_string(deviceId) +
           " did not answer; its settings were not read";
}

// "on" / "off" of --dhcp and --server.
std::optional<std::int32_t> OnOff(const std::string& text) {
    // The numbers are the form in which SettingsEdit holds these switches. Any other word, "ON"
    // included, gives no value, which RunSet reports as a bad value.
    if (text == "on")
        return 1;
    if (text == "off")
        return 0;
    return std::nullopt;
}

} // namespace

bool AllAdaptersChosen(const CommandContext& context) {
    return context.options.localAddress == kAllAdapters;
}

// Fills the endpoint for a search. The single local address is set in either case; the list of
// adapter addresses is filled only when all adapters are chosen. If the adapters cannot be
// enumerated at that point, the list stays empty and the search goes on with the single address.
int SearchEndpoint(CommandContext& context, DiscoveryEndpoint& endpoint) {
    if (const int status = LocalAddress(context, endpoint.localAddress); status != kExitDone)
        return status;
    if (AllAdaptersChosen(context)) {
        // One socket on each adapter; the list shows no adapter when there is none.
        std::vector<Adapter> adapters;
        if (EnumerateAdapters(adapters) == 0)
            endpoint.adapterAddresses = InterfaceAddresses(adapters);
    }
    return kExitDone;
}

// Finds the one local address a command works from. Returns kExitFailed when the adapters cannot
// be listed and kExitUsage when the given address is on none of them; in both cases a message has
// been printed, so callers just pass the status on.
int LocalAddress(CommandContext& context, std::string& local) {
    std::vector<std::string> entries;
    std::vector<Adapter> adapters;
    if (!InterfaceChoice(context, entries, adapters))
        return kExitFailed;
    // The choice of all adapters is no address itself, so callers that need a single one get the
    // default here.
    if (context.options.localAddress.empty() || AllAdaptersChosen(context)) {
        local = ChooseLocalAddress(entries);
        return kExitDone;
    }
    // Bound to an address of no adapter, a search would send nothing and find nothing.
    local = context.options.localAddress;
    // Collected while searching and used only for the error message, where it reads "name address,
    // name address".
    std::string list;
    for (const Adapter& adapter : adapters) {
        for (const std::uint32_t address : adapter.ipv4) {
            // The comparison is between texts, so the given address has to be spelled as
            // FormatIpv4 writes it. Every IPv4 address of an adapter counts, not just its first.
            if (FormatIpv4(address) == local)
                return kExitDone;
            list += (list.empty() ? "" : ", ") + adapter.name + " " + FormatIpv4(address);
        }
    }
    // Adapter names come from the system and could hold control characters, so they are escaped
    // before they reach the terminal.
    std::fprintf(context.err, "orvane: --local %s is on no adapter of this PC (adapters: %s)\n",
                 local.c_str(), list.empty() ? "none" : EscapeTerminalText(list).c_str());
    return kExitUsage;
}

// Differs from LocalAddress only when all adapters are chosen: the address is then picked for this
// device, from the list and the adapters, instead of being the general default.
int LocalAddressFor(CommandContext& context, std::uint32_t deviceId, std::string& local) {
    if (!AllAdaptersChosen(context))
        return LocalAddress(context, local);
    std::vector<std::string> entries;
    std::vector<Adapter> adapters;
    if (!InterfaceChoice(context, entries, adapters))
        return kExitFailed;
    local = DeviceLocalAddress(context.list, deviceId, adapters);
    return kExitDone;
}

// One address has to serve the whole selection, so the first checked terminal decides it. With
// nothing checked there is no device to go by and the general choice applies.
int SelectionLocalAddress(CommandContext& context, const DeviceSelection& selection,
                          std::string& local) {
    const std::vector<std::uint32_t> checked = selection.CheckedTerminals();
    if (checked.empty())
        return LocalAddress(context, local);
    return LocalAddressFor(context, checked.front(), local);
}

bool TakesNoArguments(CommandContext& context) {
    if (context.options.args.empty())
        return true;
    std::fprintf(context.err, "orvane: %s takes no arguments\n", context.options.command.c_str());
    return false;
}

// Shared by the commands that run a worker over the whole list. The worker's return value is
// dropped; success is judged by whether the host has shown a message. With diagnoseSite the site
// warnings are added to the output, but they do not change the exit status.
int RunDiscoveryWorker(CommandContext& context, const DiscoveryWorker& worker, bool diagnoseSite) {
    DiscoveryEndpoint endpoint;
    if (const int status = SearchEndpoint(context, endpoint); status != kExitDone)
        return status;
    ConsoleHost host(context.out, context.err);
    // The worker talks to this wrapper, while the message count and the stop request below use the
    // inner host. The wrapper must therefore be declared after the host and must not outlive it.
    ReasonHost withReasons(host);
    NullViewHooks views;
    {
        // Registered for the worker's run alone. The block ends before anything is printed, so a
        // signal during the output no longer reaches for a worker that has finished.
        const StopOnInterrupt interrupt(host);
        (void)worker(withReasons, views, context.list, endpoint);
    }
    // A message of these workers is a failure that ended them.
    if (host.MessagesShown() > 0)
        return kExitFailed;
    if (!diagnoseSite) {
        PrintList(context);
        return kExitDone;
    }
    // Worked out after the worker has updated the list. The warnings go to the error stream in
    // both forms, and JSON output carries them in the document as well, so a script need not read
    // both streams.
    const auto warnings = SiteWarnings(context.list);
    PrintSiteWarnings(context.err, warnings);
    if (context.options.json) {
        nlohmann::ordered_json document = DeviceListDocument(context.list);
        document["warnings"] = SiteWarningsJson(warnings);
        PrintJson(context.out, document);
    } else {
        PrintList(context);
    }
    return kExitDone;
}

// Shows the interface choice without searching. Since it goes through InterfaceChoice, running it
// also adds the link-local route.
int RunInterfaces(CommandContext& context) {
    if (!context.options.args.empty()) {
        std::fprintf(context.err, "orvane: interfaces takes no arguments\n");
        return kExitUsage;
    }
    std::vector<std::string> entries;
    std::vector<Adapter> adapters;
    if (!InterfaceChoice(context, entries, adapters))
        return kExitFailed;
    // An address given on the command line is not checked against the adapters here. If it belongs
    // to none of the lines, no line is marked.
    const std::string selected = context.options.localAddress.empty()
                                     ? ChooseLocalAddress(entries)
                                     : context.options.localAddress;
    // Each entry with its adapter, and what stops a search on it (empty: nothing).
    struct Line {
        std::string address;
        std::string adapter;
        std::string problem;
    };
    std::vector<Line> lines;
    for (const Adapter& a : adapters) {
        // An adapter is matched to its entry by its first address. Going through the adapters
        // rather than the entries gives each line its name and its search problem too.
        const std::string address = FormatIpv4(a.ipv4.front());
        if (std::find(entries.begin(), entries.end(), address) != entries.end())
            lines.push_back({address, a.name, AdapterSearchProblem(a)});
    }
    const auto chosen = [&](const Line& line) {
        // With all adapters chosen every line is marked, otherwise the line whose address equals
        // the selected one.
        return AllAdaptersChosen(context) || line.address == selected;
    };
    if (context.options.json) {
        nlohmann::ordered_json doc = nlohmann::ordered_json::array();
        for (const Line& line : lines) {
            nlohmann::ordered_json entry = {{"address", line.address},
                                            {"adapter", line.adapter},
                                            {"selected", chosen(line)},
                                            {"canSearch", line.problem.empty()}};
            // The key is present in every entry, with null for no problem, so a reader need not
            // test for it.
            entry["problem"] = line.problem.empty() ? nlohmann::ordered_json(nullptr)
                                                    : nlohmann::ordered_json(line.problem);
            doc.push_back(std::move(entry));
        }
        PrintJson(context.out, doc);
        return kExitDone;
    }
    for (const Line& line : lines) {
        const std::string search =
            line.problem.empty() ? "can search" : "cannot search: " + line.problem;
        std::fprintf(context.out, "%s %s  %s  %s\n", chosen(line) ? "*" : " ", line.address.c_str(),
                     EscapeTerminalText(line.adapter).c_str(), search.c_str());
    }
    return kExitDone;
}

int RunSearch(CommandContext& context) {
    if (!TakesNoArguments(context))
        return kExitUsage;
    return RunDiscoveryWorker(context, SearchWorker, true);
}

int RunRefresh(CommandContext& context) {
    if (!TakesNoArguments(context))
        return kExitUsage;
    // The third argument asks for the site warnings. By the time this returns the list has been
    // printed, so the lines below follow it on the error stream.
    const int status = RunDiscoveryWorker(context, RefreshWorker, true);
    if (status != kExitDone)
        return status;
    // The list shows "Cannot Read Config" for a terminal that did not answer; for a script that
    // is a failed refresh.
    int unanswered = 0;
    for (const auto& slot : context.list.Slots()) {
        // Status is a set of flags, so the bit is tested rather than the whole value compared.
        // Unused slots are skipped, since they stand for no terminal.
        if (slot.inUse && (slot.mainInfo.status & DEVICE_CANNOT_READ_CONFIG) != 0) {
            std::fprintf(context.err, "%s\n", NoAnswerLine(slot.mainInfo.deviceId).c_str());
            ++unanswered;
        }
    }
    // One silent terminal is enough for a failure, although the others were refreshed and printed.
    return unanswered == 0 ? kExitDone : kExitFailed;
}

// Reads one device's settings again and prints them; serves both show --refresh and the read-back
// after set. The two differ only when the device does not answer: show reports a failure, while
// set prints a warning and still succeeds, as its write was accepted.
int RunShowRefreshed(CommandContext& context, std::uint32_t deviceId, bool afterWrite) {
    std::string local;
    if (const int status = LocalAddressFor(context, deviceId, local); status != kExitDone)
        return status;
    ConsoleHost host(context.out, context.err);
    host.ShowStatusLines(false);
    NullViewHooks views;
    // The worker shows the message of a failure.
    const RefreshResult result = RefreshSettingsWorker(host, views, context.list, deviceId, local);
    // These results leave no fresh row worth printing. In the cases that remain the device is in
    // the list, which is why the pointer below is used without a test.
    if (result == RefreshResult::NoDevice || result == RefreshResult::SocketFailed)
        return kExitFailed;
    PrintDevice(context, *context.list.FindDevice(deviceId));
    if (result == RefreshResult::Read)
        return kExitDone;
    // The row shows "Cannot Read Config"; the line says what that means here. After a write
    // the terminal has already taken the settings, so that is done, not failed.
    if (afterWrite) {
        std::fprintf(context.err, "orvane: warning: %s\n", NotVerifiedText(deviceId).c_str());
        return kExitDone;
    }
    std::fprintf(context.err, "%s\n", NoAnswerLine(deviceId).c_str());
    return kExitFailed;
}

// Parses every option, looks the device up, lays the new values over its current settings, checks
// the result, and only then writes and reads back. Each step returns on failure, so nothing is
// written unless all those before it have passed.
int RunSet(CommandContext& context) {
    const auto& args = context.options.args;
    std::uint32_t id = 0;
    if (args.empty() || !ParseDeviceId(args[0], id)) {
        std::fprintf(context.err, "orvane: set needs a device ID\n");
        return kExitUsage;
    }

    // The options, checked before anything is looked up or sent.
    std::optional<std::int32_t> dhcp, port, server, serverPort;
    std::optional<std::uint32_t> ip, mask, gateway, serverIp;
    bool force = false; // send settings the check only warns about
    std::string error;
    for (std::size_t i = 1; i < args.size();) {
        // Handled before TakeOptionValue because it has no value; otherwise the next argument
        // would be asked for as one.
        if (args[i] == "--force") {
            force = true;
            ++i;
            continue;
        }
        const std::string name = args[i].substr(0, args[i].find('='));
        std::string value;
        if (!TakeOptionValue(args, i, name, value, error)) {
            std::fprintf(context.err, "orvane: %s\n", error.c_str());
            return kExitUsage;
        }
        bool good = true;
        // Chosen ahead of the parsing so that one message below serves every option. The default
        // text covers the four address options.
        const char* expected = "an IPv4 address";
        if (name == "--dhcp" || name == "--server")
            expected = "on or off";
        else if (name == "--port" || name == "--server-port")
            expected = "a port number from 0 to 65535";
        // Each test assigns the parsed result and then asks whether there is one, so the optional
        // is filled and checked in one step. Here a port of 0 is accepted, unlike in add.
        if (name == "--dhcp")
            good = (dhcp = OnOff(value)).has_value();
        else if (name == "--server")
            good = (server = OnOff(value)).has_value();
        else if (name == "--port")
            good = (port = PortNumber(value)).has_value();
        else if (name == "--server-port")
            good = (serverPort = PortNumber(value)).has_value();
        else if (name == "--ip")
            good = (ip = ParseIpv4(value)).has_value();
        else if (name == "--mask")
            good = (mask = ParseIpv4(value)).has_value();
        else if (name == "--gateway")
            good = (gateway = ParseIpv4(value)).has_value();
        else if (name == "--server-ip")
            good = (serverIp = ParseIpv4(value)).has_value();
        else {
            // An unknown name is noticed after its value has been taken, so a missing value is
            // reported before the unknown name is.
            std::fprintf(context.err, "orvane: unknown option %s for set\n", name.c_str());
            return kExitUsage;
        }
        if (!good) {
            std::fprintf(context.err, "orvane: bad value '%s' for %s (%s)\n", value.c_str(),
                         name.c_str(), expected);
            return kExitUsage;
        }
    }

    // The pointer leads into the list, and both the edit and the check below are built from that
    // record.
    const DeviceInfo* device = context.list.FindDevice(id);
    if (!device) {
        std::fprintf(context.err, "Cannot get the device info\n");
        return kExitFailed;
    }
    // The settings form offers Apply only for a device whose settings were read; a value
    // never read would be written as it stands (-1).
    const bool unread = (device->status & DEVICE_CANNOT_READ_CONFIG) || device->dhcp == -1 ||
                        device->serverMode == -1 || device->port == -1 || device->serverPort == -1;
    if (unread) {
        std::fprintf(context.err,
                     "The settings of Device %u have not been read; refresh it first.\n", id);
        return kExitFailed;
    }

    SettingsEdit edit = EditOf(*device);
    // Applied before the address test on purpose: "--dhcp off --ip X" passes for a device that has
    // DHCP on, while "--dhcp on --ip X" is refused whatever the device holds now.
    if (dhcp)
        edit.dhcp = *dhcp;
    if ((ip || mask || gateway) && edit.dhcp != 0) {
        std::fprintf(context.err, "orvane: --ip, --mask and --gateway need DHCP off\n");
        return kExitUsage;
    }
    // What was not given keeps the device's current value, so the edit is always a complete set of
    // settings. That is why a device with unread settings was turned away above.
    edit.ipAddress = ip.value_or(edit.ipAddress);
    edit.subnetMask = mask.value_or(edit.subnetMask);
    edit.gateway = gateway.value_or(edit.gateway);
    edit.port = port.value_or(edit.port);
    edit.serverMode = server.value_or(edit.serverMode);
    edit.serverIp = serverIp.value_or(edit.serverIp);
    edit.serverPort = serverPort.value_or(edit.serverPort);

    // Nothing is sent that the check refuses, nor what it warns about without --force. When
    // the adapters cannot be listed, LocalAddress below says so.
    std::vector<Adapter> adapters;
    (void)EnumerateAdapters(adapters);
    // Tests the finished edit, not the single options, against the device, the rest of the list
    // and this PC's own addresses. A failed enumeration only means that there are no PC addresses
    // to compare with.
    SettingsCheck check = CheckSettings(edit, *device, context.list, PcAddresses(adapters));
    std::string local;
    // With a refusal nothing will be sent, so no local address is chosen and no probe goes out.
    // Otherwise the probe is given the check as well, and so has to run before the report below.
    if (check.refusals.empty()) {
        if (const int status = LocalAddressFor(context, id, local); status != kExitDone)
            return status;
        (void)ProbeNewAddress(local, check); // without the capture right, the list check alone
    }
    // A true result stops the command before the worker is created. --force is passed in for the
    // warnings; refusals hold regardless of it.
    if (ReportSettingsCheck(context.err, "set", check, force))
        return kExitUsage;
    ConsoleHost host(context.out, context.err);
    host.ShowStatusLines(false);
    NullViewHooks views;
    // The worker shows the message of a failure that has one.
    const ApplyResult result = ApplySettingsWorker(host, views, context.list, id, edit, local);
    if (result != ApplyResult::Written) {
        // Some failures reach this point without a message from the worker. The count shows
        // whether one was printed, so the user gets exactly one kind of explanation and never a
        // silent failure.
        if (host.MessagesShown() == 0)
            std::fprintf(context.err, "Cannot get the device info\n");
        return kExitFailed;
    }
    // Read back what the device now holds.
    return RunShowRefreshed(context, id, true);
}

} // namespace orvane::cli

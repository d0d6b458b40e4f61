// The commands that manage the device list by hand: add, delete, delete-all.

#include <cstdio>
#include <vector>

#include "cli/commands.h"
#include "cli/console_host.h"
#include "core/ipv4_text.h"
#include "discovery/list_management.h"
#include "discovery/null_view_hooks.h"

namespace orvane::cli {

// Checks the arguments, picks the local address, then lets the worker contact the device and add
// it to the list. Nothing is sent until the port and the address have both been parsed.
int RunAdd(CommandContext& context) {
    const auto& args = context.options.args;
    std::string address;
    std::int32_t port = kDefaultCommandPort;
    std::string error;
    for (std::size_t i = 0; i < args.size();) {
        // Takes "--port 8080" as well as "--port=8080". The '=' in the second test keeps a longer
        // name such as "--ports" from passing as this option.
        if (args[i] == "--port" || args[i].rfind("--port=", 0) == 0) {
            std::string value;
            if (!TakeOptionValue(args, i, "--port", value, error)) {
                std::fprintf(context.err, "orvane: %s\n", error.c_str());
                return kExitUsage;
            }
            const auto number = PortNumber(value);
            // PortNumber accepts 0, which is no port to connect to, so it is refused here. "0",
            // "65536" and "abc" all end in the same message.
            if (!number || *number == 0) {
                std::fprintf(context.err,
                             "orvane: bad value '%s' for --port (a port number from 1 to 65535)\n",
                             value.c_str());
                return kExitUsage;
            }
            port = *number;
        } else if (address.empty() && args[i].rfind("-", 0) != 0) {
            // Only the first plain word is taken as the address. A second one, or any other
            // option, falls to the error below.
            address = args[i++];
        } else {
            std::fprintf(context.err, "orvane: unexpected argument %s for add\n", args[i].c_str());
            return kExitUsage;
        }
    }
    const auto ip = ParseIpv4(address);
    if (address.empty() || !ip) {
        std::fprintf(context.err, "orvane: add needs the device's IPv4 address\n");
        return kExitUsage;
    }

    std::string local;
    if (const int status = LocalAddress(context, local); status != kExitDone)
        return status;
    ConsoleHost host(context.out, context.err);
    host.ShowStatusLines(false);
    NullViewHooks views;
    DeviceSlot* added = nullptr;
    // The worker shows the message of a failure.
    if (AddDeviceWorker(host, views, context.list, local, *ip, static_cast<std::uint16_t>(port),
                        &added) != 0)
        return kExitFailed;
    // A worker that succeeds but leaves the pointer null has found no free slot. That is told
    // apart from a failure, for which the worker has shown its own message.
    if (!added) {
        std::fprintf(context.err, "The device list is full; the device was not added.\n");
        return kExitFailed;
    }
    PrintDevice(context, added->mainInfo, added);
    return kExitDone;
}

// All IDs are parsed before the first deletion, so one bad argument leaves the whole list as it
// was.
int RunDelete(CommandContext& context) {
    const auto& args = context.options.args;
    std::vector<std::uint32_t> ids;
    for (const auto& arg : args) {
        std::uint32_t id = 0;
        if (!ParseDeviceId(arg, id)) {
            std::fprintf(context.err, "orvane: %s is not a device ID\n", arg.c_str());
            return kExitUsage;
        }
        ids.push_back(id);
    }
    if (ids.empty()) {
        std::fprintf(context.err, "orvane: delete needs at least one device ID\n");
        return kExitUsage;
    }
    NullViewHooks views;
    // An ID that is well formed but not listed does not stop the command. For IDs 5 and 7 with 7
    // unknown, it prints "Device 7 is not listed.", then the list, and returns kExitFailed.
    const DeleteOutcome outcome = DeleteDevices(context.list, ids, views);
    for (const std::uint32_t id : outcome.notListed)
        std::fprintf(context.err, "Device %u is not listed.\n", id);
    PrintList(context);
    return outcome.notListed.empty() ? kExitDone : kExitFailed;
}

int RunDeleteAll(CommandContext& context) {
    // Checked before the list is touched: someone who types an ID after delete-all meant one
    // device, and gets a usage error instead of an empty list.
    if (!TakesNoArguments(context))
        return kExitUsage;
    NullViewHooks views;
    DeleteAllDevices(context.list, views);
    // The list is printed after the deletion, so the output shows what is left.
    PrintList(context);
    return kExitDone;
}

} // namespace orvane::cli

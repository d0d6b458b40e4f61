/*
 * Holds the number parsers that other commands use too, the printers for the whole list and for
 * one device, and the list and show commands. Each printer chooses JSON or text from the context's
 * options. Both commands check their arguments first and report a bad call on the error stream, so
 * the output stream carries nothing but results. Show reads the stored list unless a refresh is
 * asked for, which it hands to RunShowRefreshed.
 */
#include <algorithm>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/device_output.h"
#include "core/terminal_text.h"
#include "discovery/device_list_csv.h"

namespace orvane::cli {

bool ParseDeviceId(const std::string& text, std::uint32_t& deviceId) {
    // Ten digits are the length of 4294967295, so std::stoull gets digits alone and cannot throw
    // or overflow. 4294967296 passes this test and fails the range test below.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull)
        return false;
    deviceId = static_cast<std::uint32_t>(value);
    return true;
}

std::optional<std::int32_t> PortNumber(const std::string& text) {
    // Five digits at most keep std::stoi in range: 65535 is returned, 65536 is refused below. 0 is
    // returned as a valid number, so a caller that cannot use port 0 has to refuse it itself.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value > 65535)
        return std::nullopt;
    return value;
}

void PrintList(CommandContext& context) {
    if (context.options.json)
        PrintJson(context.out, DeviceListDocument(context.list));
    else
        std::fputs(DeviceTable(context.list, isatty(fileno(context.out)) != 0).c_str(),
                   context.out);
}

void PrintDevice(CommandContext& context, const DeviceInfo& device, const DeviceSlot* slot) {
    if (context.options.json)
        PrintJson(context.out, DeviceJson(device, slot));
    else
        std::fputs(DeviceSettings(device).c_str(), context.out);
}

int RunList(CommandContext& context) {
    const auto& args = context.options.args;
    const bool csv = args.size() == 1 && args[0] == "--csv";
    if (!args.empty() && !csv) {
        std::fprintf(context.err, "orvane: list takes no arguments\n");
        return kExitUsage;
    }
    if (csv && context.options.json) {
        std::fprintf(context.err, "orvane: list takes --csv or --json, not both\n");
        return kExitUsage;
    }
    if (csv) {
        // The file's bytes exactly when written to a file or a pipe; on a terminal the
        // terminals' texts are escaped like the table's.
        const bool tty = isatty(fileno(context.out)) != 0;
        const std::string text =
            tty ? DeviceListCsv(context.list,
                                [](std::string_view cell) { return EscapeTerminalText(cell); })
                : DeviceListCsv(context.list);
        // Written by length rather than as a C string, so the bytes go out unchanged whatever they
        // are.
        std::fwrite(text.data(), 1, text.size(), context.out);
        return kExitDone;
    }
    PrintList(context);
    return kExitDone;
}

int RunShow(CommandContext& context) {
    // A copy, because the flag is erased from it; what remains must be the ID alone. The flag may
    // therefore stand before or after the ID, and a second --refresh stays in the list and fails
    // the count.
    auto args = context.options.args;
    const auto flag = std::find(args.begin(), args.end(), "--refresh");
    const bool refresh = flag != args.end();
    if (refresh)
        args.erase(flag);
    std::uint32_t id = 0;
    if (args.size() != 1) {
        std::fprintf(context.err, "orvane: show needs one device ID\n");
        return kExitUsage;
    }
    if (!ParseDeviceId(args[0], id)) {
        std::fprintf(context.err, "orvane: %s is not a device ID\n", args[0].c_str());
        return kExitUsage;
    }
    if (refresh)
        return RunShowRefreshed(context, id);
    const DeviceInfo* device = context.list.FindDevice(id);
    if (!device) {
        std::fprintf(context.err, "Cannot get the device info\n");
        return kExitFailed;
    }
    if (context.options.json) {
        const DeviceSlot* slot = nullptr;
        // The slot is recognised by the address of its record, not by comparing IDs, so it is the
        // very slot that FindDevice's pointer lies in. If that pointer is no slot's main record,
        // slot stays null.
        for (const auto& candidate : context.list.Slots()) {
            if (&candidate.mainInfo == device)
                slot = &candidate;
        }
        PrintJson(context.out, DeviceJson(*device, slot));
    } else
        std::fputs(DeviceSettings(*device).c_str(), context.out);
    return kExitDone;
}

} // namespace orvane::cli

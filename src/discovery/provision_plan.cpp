#include "discovery/provision_plan.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "core/csv_field.h"
#include "core/format_text.h"
#include "core/ipv4_text.h"
#include "core/result_codes.h"
#include "discovery/form_texts.h"
#include "discovery/settings_check.h"
#include "registry/device_tree.h"

namespace orvane {
namespace {

constexpr std::string_view kIdColumn = "id";

// Lowers each character for comparisons without regard to case. The cast to unsigned char is
// needed because std::tolower is undefined for negative values, which bytes above 0x7F can be
// where char is signed.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Compares exactly, so the caller lowers the name first. "id" is not a plan field and gives
// nullopt, which ParsePlanCsv relies on to mark the ID column.
std::optional<PlanField> FieldNamed(std::string_view name) {
    for (const PlanField field : kPlanFields) {
        if (PlanFieldName(field) == name)
            return field;
    }
    return std::nullopt;
}

// A whole decimal number, or hexadecimal after "0x", that fits 32 bits.
std::optional<std::uint32_t> Number(std::string_view text) {
    int base = 10;
    // The size test leaves a bare "0x" in base 10, where the 'x' is then refused as a digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Ten digits are enough for 4294967295, the largest 32-bit value. The limit also keeps the sum
    // below from overflowing: ten hexadecimal digits take 40 of its 64 bits. Leading zeros count,
    // so an eleven-character "00000000012" is refused.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    // Ten digits can still be too many: "4294967296" gets this far and is refused here instead of
    // wrapping to 0.
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// A dotted address of four decimal parts: a plan file is edited by hand, and "10.1" meaning
// 10.0.0.1 would surprise.
std::optional<std::uint32_t> DottedAddress(std::string_view text) {
    int parts = 1;
    for (const char c : text) {
        if (c == '.')
            ++parts;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Only digits and dots are left at this point, and three dots make four parts. Whether each
    // part is a valid number is left to ParseIpv4.
    if (parts != 4)
        return std::nullopt;
    return ParseIpv4(text);
}

std::optional<std::int32_t> OnOff(std::string_view text) {
    const std::string lower = Lower(text);
    if (lower == "on")
        return 1;
    if (lower == "off")
        return 0;
    return std::nullopt;
}

// Tries the mode names first, without regard to case, then an index into the same list. "slave"
// and "5" both give 5, while "6" is past the end and gives nullopt.
std::optional<std::int32_t> Rs485Mode(std::string_view text) {
    const std::string lower = Lower(text);
    for (std::size_t i = 0; i < kRs485ModeNames.size(); ++i) {
        if (Lower(kRs485ModeNames[i]) == lower)
            return static_cast<std::int32_t>(i);
    }
    if (const auto index = Number(text); index && *index < kRs485ModeNames.size())
        return static_cast<std::int32_t>(*index);
    return std::nullopt;
}

// Takes a cell into `values`; the reason it cannot be taken otherwise.
std::string TakeCell(PlanField field, std::string_view cell, PlanValues& values) {
    const std::string quoted = "'" + std::string(cell) + "'";
    switch (field) {
    case PlanField::Ip:
    case PlanField::Mask:
    case PlanField::Gateway:
    case PlanField::ServerIp: {
        // The four address fields share one parser and differ only in the member that takes the
        // result. `values` is not touched when the cell is refused.
        const auto address = DottedAddress(cell);
        if (!address)
            return quoted + " is not an IPv4 address";
        (field == PlanField::Ip        ? values.ip
         : field == PlanField::Mask    ? values.mask
         : field == PlanField::Gateway ? values.gateway
                                       : values.serverIp) = *address;
        return {};
    }
    case PlanField::Port:
    case PlanField::ServerPort: {
        const auto port = Number(cell);
        // Number also reads hexadecimal, which is meant for device IDs, so the prefix is refused
        // here: "0x50" is no port although its value would fit. 0 is accepted.
        if (!port || *port > 65535 || cell.starts_with("0x") || cell.starts_with("0X"))
            return quoted + " is not a port number from 0 to 65535";
        (field == PlanField::Port ? values.port : values.serverPort) =
            static_cast<std::int32_t>(*port);
        return {};
    }
    case PlanField::Dhcp:
    case PlanField::Server: {
        const auto flag = OnOff(cell);
        if (!flag)
            return quoted + " is neither on nor off";
        (field == PlanField::Dhcp ? values.dhcp : values.server) = *flag;
        return {};
    }
    case PlanField::Rs485: {
        const auto mode = Rs485Mode(cell);
        if (!mode) {
            std::string names;
            for (const std::string_view name : kRs485ModeNames)
                names += (names.empty() ? "" : ", ") + std::string(name);
            return quoted + " is not an RS485 mode (" + names + ", or 0 to 5)";
        }
        values.rs485 = *mode;
        return {};
    }
    }
    return {};
}

// "line 3, column 2 (mask)"; "line 3" for a whole line.
std::string Place(int line, int column, std::string_view name) {
    // Columns count from 1, which leaves 0 to mean that no single cell is to blame.
    if (column <= 0)
        return FormatText("line %d", line);
    return FormatText("line %d, column %d (%.*s)", line, column, static_cast<int>(name.size()),
                      name.data());
}

// The field a finding of the settings check is about: its sentence starts with the field's
// name (settings_check.h).
PlanField FindingField(std::string_view finding) {
    // These prefixes have to match the wording of the settings check. A finding that starts with
    // none of them is reported at the IP address field.
    static const std::pair<std::string_view, PlanField> kNames[] = {
        {"server address", PlanField::ServerIp}, {"server port", PlanField::ServerPort},
        {"IP address", PlanField::Ip},           {"subnet mask", PlanField::Mask},
        {"gateway", PlanField::Gateway},         {"port", PlanField::Port},
    };
    for (const auto& [name, field] : kNames) {
        if (finding.starts_with(name))
            return field;
    }
    return PlanField::Ip;
}

// A mode outside the list, such as -1 for unread, gives an empty text instead of an index out of
// bounds.
std::string_view Rs485Name(std::int32_t mode) {
    return mode >= 0 && static_cast<std::size_t>(mode) < kRs485ModeNames.size()
               ? kRs485ModeNames[static_cast<std::size_t>(mode)]
               : std::string_view();
}

std::string OnOffText(std::int32_t flag) {
    return flag < 0 ? std::string() : flag != 0 ? "on" : "off";
}

std::string NumberText(std::int32_t value) {
    return value < 0 ? std::string() : std::to_string(value);
}

// The device with the plan's values put in.
DeviceInfo WithValues(const DeviceInfo& device, const PlanValues& v) {
    // Starts from a copy of the device's row, so a field the plan leaves out keeps the device's
    // present value and the listed device itself is not changed.
    DeviceInfo target = device.RowCopy();
    target.ipAddress = v.ip.value_or(target.ipAddress);
    target.subnetMask = v.mask.value_or(target.subnetMask);
    target.gateway = v.gateway.value_or(target.gateway);
    target.port = v.port.value_or(target.port);
    target.dhcp = v.dhcp.value_or(target.dhcp);
    target.serverMode = v.server.value_or(target.serverMode);
    target.serverIp = v.serverIp.value_or(target.serverIp);
    target.serverPort = v.serverPort.value_or(target.serverPort);
    target.rs485Mode = v.rs485.value_or(target.rs485Mode);
    return target;
}

// The tree's order of `ids` that are terminals; `missing` takes the others.
std::vector<std::uint32_t> InTreeOrder(const CDeviceList& list,
                                       const std::vector<std::uint32_t>& ids,
                                       std::vector<std::uint32_t>& missing) {
    // Checks the IDs in a freshly built network tree and reads the checked ones back, which is
    // what puts them in tree order. Addresses are handed out and devices are reported in that
    // order, not in the order of the plan's lines.
    DeviceTree tree = BuildDeviceTree(list, DeviceTreeKind::Network);
    missing = tree.CheckTerminals({ids.begin(), ids.end()});
    return tree.Selection().CheckedTerminals();
}

} // namespace

// These names serve as the CSV header, in refusals and in the table. They must stay in lower case,
// because ParsePlanCsv lowers a header cell before it looks the name up.
std::string_view PlanFieldName(PlanField field) {
    switch (field) {
    case PlanField::Ip:
        return "ip";
    case PlanField::Mask:
        return "mask";
    case PlanField::Gateway:
        return "gateway";
    case PlanField::Port:
        return "port";
    case PlanField::Dhcp:
        return "dhcp";
    case PlanField::Server:
        return "server";
    case PlanField::ServerIp:
        return "server_ip";
    case PlanField::ServerPort:
        return "server_port";
    case PlanField::Rs485:
        return "rs485";
    }
    return {};
}

bool PlanValues::Has(PlanField field) const {
    switch (field) {
    case PlanField::Ip:
        return ip.has_value();
    case PlanField::Mask:
        return mask.has_value();
    case PlanField::Gateway:
        return gateway.has_value();
    case PlanField::Port:
        return port.has_value();
    case PlanField::Dhcp:
        return dhcp.has_value();
    case PlanField::Server:
        return server.has_value();
    case PlanField::ServerIp:
        return serverIp.has_value();
    case PlanField::ServerPort:
        return serverPort.has_value();
    case PlanField::Rs485:
        return rs485.has_value();
    }
    return false;
}

// Gives a value in a form that TakeCell can read back, which lets PlanCsv write a plan that
// ParsePlanCsv accepts. An unread port, flag or mode gives an empty text.
std::string PlanFieldText(PlanField field, const DeviceInfo& d) {
    switch (field) {
    case PlanField::Ip:
        return FormatIpv4(d.ipAddress);
    case PlanField::Mask:
        return FormatIpv4(d.subnetMask);
    case PlanField::Gateway:
        return FormatIpv4(d.gateway);
    case PlanField::Port:
        return NumberText(d.port);
    case PlanField::Dhcp:
        return OnOffText(d.dhcp);
    case PlanField::Server:
        return OnOffText(d.serverMode);
    case PlanField::ServerIp:
        return FormatIpv4(d.serverIp);
    case PlanField::ServerPort:
        return NumberText(d.serverPort);
    case PlanField::Rs485:
        return std::string(Rs485Name(d.rs485Mode));
    }
    return {};
}

ParsedPlan ParsePlanCsv(std::string_view text) {
    ParsedPlan plan;
    std::vector<CsvRecord> records;
    CsvError error;
    // After a CSV syntax error the records cannot be relied on, so this one refusal is the whole
    // result.
    if (!ParseCsv(text, records, error)) {
        plan.refusals.push_back(
            FormatText("line %d, column %d: %s", error.line, error.column, error.what.c_str()));
        return plan;
    }
    if (records.empty()) {
        plan.refusals.push_back("line 1: the plan is empty; its first line names the columns");
        return plan;
    }

    // The header: "id" and plan columns, each once.
    const CsvRecord& header = records.front();
    // Runs parallel to the header's cells. Once the header has passed, nullopt stands for the "id"
    // column alone, since unknown names have ended the parse.
    std::vector<std::optional<PlanField>> columns;
    int idColumn = 0;
    std::set<std::string> seen;
    for (std::size_t c = 0; c < header.fields.size(); ++c) {
        const int column = static_cast<int>(c) + 1;
        const std::string name = Lower(header.fields[c]);
        const std::string place = FormatText("line %d, column %d", header.line, column);
        // Names are compared in lower case, so "IP" and "ip" count as the same column named twice.
        if (!seen.insert(name).second) {
            plan.refusals.push_back(place + ": the column '" + header.fields[c] +
                                    "' is named twice");
        } else if (name == kIdColumn) {
            idColumn = column;
        } else if (!FieldNamed(name)) {
            std::string known(kIdColumn);
            for (const PlanField field : kPlanFields)
                known += ", " + std::string(PlanFieldName(field));
            plan.refusals.push_back(place + ": unknown column '" + header.fields[c] +
                                    "' (the columns are " + known + ")");
        }
        columns.push_back(FieldNamed(name));
    }
    if (idColumn == 0)
        plan.refusals.push_back(FormatText("line %d: the plan has no column 'id'", header.line));
    // Rows are read only under a good header, since otherwise their cells could not be matched to
    // fields. All of the header's own faults have been collected by now.
    if (!plan.refusals.empty())
        return plan;

    // Maps each device ID to the line that named it first. emplace keeps that line, so a third row
    // for the same device also points back to the first.
    std::map<std::uint32_t, int> idLines;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        // Guards the indexing below, where a row's cells are read by the header's positions.
        // Reading goes on with the next row, so one pass reports the faults of all rows.
        if (record.fields.size() != columns.size()) {
            plan.refusals.push_back(FormatText("line %d: %zu cells where the header names %zu",
                                               record.line, record.fields.size(), columns.size()));
            continue;
        }
        PlanEntry entry;
        entry.line = record.line;
        entry.idColumn = idColumn;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Keeps the 1-based column of each field so that CheckPlan can name the cell. With the
            // header "id,mask" the mask gets 2, and fields without a column stay at 0, which
            // CheckPlan reads as absent.
            if (columns[c])
                entry.columns[static_cast<std::size_t>(*columns[c])] = static_cast<int>(c) + 1;
        }
        // A bad cell marks the row but does not end it, so the remaining cells are still checked
        // and reported.
        bool good = true;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int column = static_cast<int>(c) + 1;
            const std::string& cell = record.fields[c];
            if (column == idColumn) {
                const auto id = Number(cell);
                if (!id) {
                    plan.refusals.push_back(Place(record.line, column, kIdColumn) + ": '" + cell +
                                            "' is not a device ID (decimal or 0x hexadecimal)");
                    good = false;
                    continue;
                }
                entry.deviceId = *id;
                if (const auto [at, fresh] = idLines.emplace(*id, record.line); !fresh) {
                    plan.refusals.push_back(
                        Place(record.line, column, kIdColumn) +
                        FormatText(": device %u is planned on line %d already", *id, at->second));
                    good = false;
                }
                continue;
            }
            if (cell.empty())
                continue; // keeps the device's value
            // Dereferencing is sound because the ID column, the only one without a field, has been
            // dealt with above.
            const PlanField field = *columns[c];
            if (std::string why = TakeCell(field, cell, entry.values); !why.empty()) {
                plan.refusals.push_back(Place(record.line, column, PlanFieldName(field)) + ": " +
                                        why);
                good = false;
            }
        }
        if (good)
            plan.entries.push_back(std::move(entry));
    }
    // Reached by a plan with a header and no rows. Rows that were refused have left a refusal of
    // their own and do not get this message as well.
    if (plan.refusals.empty() && plan.entries.empty())
        plan.refusals.push_back(FormatText("line %d: the plan names no device", header.line));
    if (!plan.refusals.empty())
        plan.entries.clear();
    return plan;
}

// A return of 0 means only that the text was read; whether the plan is usable shows in
// plan.refusals. On another result `plan` is left as the caller passed it.
int LoadPlanCsv(const std::filesystem::path& path, ParsedPlan& plan) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kFileCannotOpen;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return kFileShortRead;
    plan = ParsePlanCsv(text.str());
    return 0;
}

RangeFill FillRange(const PlanRange& range, const CDeviceList& list,
                    const std::vector<std::uint32_t>& pcAddresses, const AddressProbe& probe) {
    RangeFill fill;
    const std::vector<std::uint32_t> order = InTreeOrder(list, range.ids, fill.notListed);
    // Kept in host byte order so that adding one gives the next address. It is shared by all
    // devices of the range and only moves forward, so no address is handed out twice.
    std::uint32_t next = ntohl(range.first);
    for (const std::uint32_t id : order) {
        const DeviceInfo& device = *list.FindDevice(id);
        // A mask the range sets for its devices decides the subnet, otherwise the device's own
        // does. The limits of the range can therefore differ from one device to the next.
        const std::uint32_t mask = range.common.mask.value_or(device.subnetMask);
        const std::uint32_t hostMask = ntohl(mask);
        for (;;) {
            const std::uint32_t address = htonl(next);
            // Leaving the first address's subnet, or wrapping: nothing further is handed out.
            if ((next & hostMask) != (ntohl(range.first) & hostMask) || next < ntohl(range.first)) {
                fill.refusals.push_back(
                    FormatText("the range from %s runs out of its subnet before Device %u",
                               FormatIpv4(range.first).c_str(), id));
                fill.entries.clear();
                return fill;
            }
            ++next;
            // Not the subnet's own network and broadcast addresses.
            const bool hostsOnly = (hostMask & 0x3u) == 0 && hostMask != 0;
            if (hostsOnly &&
                ((ntohl(address) & ~hostMask) == 0 || (ntohl(address) | hostMask) == 0xFFFFFFFFu))
                continue;
            // A device that already holds this address as a fixed one keeps it. This comes before
            // the probe, which could otherwise find the device itself and call the address taken.
            // With DHCP on, the address goes through the tests below like any other.
            if (address == device.ipAddress && device.dhcp == 0) {
                fill.entries.push_back({id, range.common, 0});
                fill.entries.back().values.ip = address;
                break;
            }
            bool taken =
                std::find(pcAddresses.begin(), pcAddresses.end(), address) != pcAddresses.end();
            // An address that another listed main device has now counts as taken, even if that
            // device is in the range too and will get a different one.
            for (const auto& slot : list.Slots()) {
                taken = taken || (slot.inUse && slot.mainInfo.deviceId != id &&
                                  slot.mainInfo.ipAddress == address);
            }
            // The probe comes last and is asked only about addresses that nothing known has
            // claimed. It may be empty, in which case the known addresses decide alone.
            if (!taken && probe)
                taken = probe(address);
            if (taken) {
                fill.skipped.push_back(address);
                continue;
            }
            fill.entries.push_back({id, range.common, 0});
            fill.entries.back().values.ip = address;
            break;
        }
    }
    return fill;
}

PlanCheck CheckPlan(const std::vector<PlanEntry>& entries, const CDeviceList& list,
                    const std::vector<std::uint32_t>& pcAddresses) {
    // Works in three passes: IDs that the tree does not have, then each device on its own, then
    // the final addresses against one another. Refusals are gathered through all three, so the
    // user sees them together.
    PlanCheck check;
    std::vector<std::uint32_t> ids;
    // Points into `entries`, which has to stay unchanged during the call. If an ID occurs twice,
    // the first entry counts.
    std::map<std::uint32_t, const PlanEntry*> byId;
    for (const PlanEntry& entry : entries) {
        ids.push_back(entry.deviceId);
        byId.emplace(entry.deviceId, &entry);
    }
    std::vector<std::uint32_t> missing;
    const std::vector<std::uint32_t> order = InTreeOrder(list, ids, missing);

    // Where an entry's finding is reported: its line and the column of the field in a plan
    // file, the device alone for a range.
    // (a field that is no column of the file, at the device's "id" cell).
    const auto where = [](const PlanEntry& entry, std::optional<PlanField> field) {
        const std::string device = FormatText("Device %u", entry.deviceId);
        if (entry.line == 0)
            return device;
        const int column = field ? entry.columns[static_cast<std::size_t>(*field)] : 0;
        if (column == 0)
            return Place(entry.line, entry.idColumn, kIdColumn) + ", " + device;
        return Place(entry.line, column, PlanFieldName(*field)) + ", " + device;
    };

    for (const std::uint32_t id : missing) {
        const PlanEntry& entry = *byId.at(id);
        const DeviceInfo* device = list.FindDevice(id);
        // A slave is in the list but is no terminal of the network tree, so it ends up among the
        // missing. The parent ID tells it from a device that is not listed and gives it a refusal
        // of its own.
        if (device && device->parentId != 0) {
            check.refusals.push_back(where(entry, std::nullopt) +
                                     ": an RS485 slave has no network settings of its own");
        } else {
            check.notListed.push_back(id);
            check.refusals.push_back(where(entry, std::nullopt) + ": the device is not listed");
        }
    }

    for (const std::uint32_t id : order) {
        const PlanEntry& entry = *byId.at(id);
        const DeviceInfo& device = *list.FindDevice(id);
        // Without the present settings, the fields the plan leaves out would carry unread values
        // into the target, and the changes could not be told.
        const bool unread = (device.status & DEVICE_CANNOT_READ_CONFIG) || device.dhcp == -1 ||
                            device.serverMode == -1 || device.port == -1 || device.serverPort == -1;
        if (unread) {
            check.refusals.push_back(where(entry, std::nullopt) +
                                     ": its settings have not been read; refresh it first");
            continue;
        }
        DevicePlan plan;
        plan.deviceId = id;
        plan.current = device.RowCopy();
        plan.values = entry.values;
        plan.target = WithValues(device, entry.values);
        // The RS485 mode is tested apart from the others because an unread mode matters only when
        // the plan sets one.
        if (entry.values.rs485 && device.rs485Mode == -1) {
            check.refusals.push_back(where(entry, PlanField::Rs485) +
                                     ": no RS485 mode has been read from it");
            continue;
        }
        // Tests the state after the plan, not before it. A plan that sets "ip" on a device using
        // DHCP passes only if it also turns DHCP off. The device is still checked further, so its
        // other faults are found too.
        if (plan.target.dhcp != 0) {
            for (const PlanField field : {PlanField::Ip, PlanField::Mask, PlanField::Gateway}) {
                if (entry.values.Has(field))
                    check.refusals.push_back(where(entry, field) + ": " +
                                             std::string(PlanFieldName(field)) + " needs DHCP off");
            }
        }
        SettingsEdit edit = EditOf(plan.target);
        edit.serverIp = plan.target.serverIp;
        // Other devices' addresses are checked below against where the plan leaves them.
        const CDeviceList none;
        const SettingsCheck found = CheckSettings(edit, device, none, pcAddresses);
        for (const std::string& refusal : found.refusals)
            check.refusals.push_back(where(entry, FindingField(refusal)) + ": " + refusal);
        for (const std::string& warning : found.warnings)
            check.warnings.push_back(where(entry, FindingField(warning)) + ": " + warning);
        for (const PlanField field : kPlanFields) {
            // Compares the texts, so planning the value a device already has makes no change.
            if (PlanFieldText(field, plan.current) != PlanFieldText(field, plan.target))
                plan.changes.push_back(field);
        }
        check.devices.push_back(std::move(plan));
    }

    // No two devices end with one address: those planned, and the listed ones the plan leaves.
    std::map<std::uint32_t, std::uint32_t> owners; // address → device
    // Only devices that end with DHCP off claim an address here. The first in tree order becomes
    // the owner, and a later one with the same address is refused below.
    for (const DevicePlan& plan : check.devices) {
        if (plan.target.dhcp == 0)
            owners.emplace(plan.target.ipAddress, plan.deviceId);
    }
    for (const DevicePlan& plan : check.devices) {
        if (plan.target.dhcp != 0)
            continue;
        const std::uint32_t address = plan.target.ipAddress;
        const std::string text = FormatIpv4(address);
        const PlanEntry& entry = *byId.at(plan.deviceId);
        // The lookup cannot fail, since the loop above entered the address of each device that
        // reaches this point.
        if (const std::uint32_t owner = owners.at(address); owner != plan.deviceId) {
            check.refusals.push_back(
                where(entry, PlanField::Ip) +
                FormatText(": IP address %s is planned for Device %u too", text.c_str(), owner));
            continue;
        }
        // An address that stays as it was brings no new clash, so it gets no warning.
        if (plan.target.ipAddress == plan.current.ipAddress)
            continue;
        // Devices in the plan are left out, as their present addresses may be given up. If Device
        // 1 moves from .10 to .11 and Device 2 from .11 to .10, the swap passes without refusal or
        // warning. A clash with a device outside the plan is only a warning.
        for (const auto& slot : list.Slots()) {
            const DeviceInfo& other = slot.mainInfo;
            if (slot.inUse && other.deviceId != plan.deviceId && other.ipAddress == address &&
                byId.count(other.deviceId) == 0) {
                check.warnings.push_back(where(entry, PlanField::Ip) +
                                         FormatText(": IP address %s is already used by Device %u",
                                                    text.c_str(), other.deviceId));
            }
        }
    }
    // One refused device holds back the whole plan. Warnings stay and do not empty it.
    if (!check.refusals.empty())
        check.devices.clear();
    return check;
}

std::vector<std::string> PlanTableLines(const PlanCheck& plan) {
    std::vector<std::string> lines;
    // The widths fit the longest texts: ten digits for a 32-bit ID, eleven characters for
    // "server_port" and fifteen for an address such as 255.255.255.255.
    lines.push_back(FormatText("%-10s  %-11s  %-15s  %s", "Device", "Field", "Current", "New"));
    for (const DevicePlan& device : plan.devices) {
        const std::string id = std::to_string(device.deviceId);
        if (device.Unchanged()) {
            lines.push_back(FormatText("%-10s  %s", id.c_str(), "unchanged"));
            continue;
        }
        // The ID appears only on the first of a device's lines, so its changes read as one group.
        bool first = true;
        for (const PlanField field : device.changes) {
            const std::string name(PlanFieldName(field));
            lines.push_back(FormatText("%-10s  %-11s  %-15s  %s", first ? id.c_str() : "",
                                       name.c_str(), PlanFieldText(field, device.current).c_str(),
                                       PlanFieldText(field, device.target).c_str()));
            first = false;
        }
    }
    return lines;
}

// Writes a column for every plan field but fills only the cells whose values the plan set. The
// empty ones mean "keep the device's value" when ParsePlanCsv reads the text again. A refused plan
// has no devices and gives the header line alone.
std::string PlanCsv(const PlanCheck& plan) {
    std::string text(kIdColumn);
    for (const PlanField field : kPlanFields) {
        text.push_back(',');
        AppendCsvField(PlanFieldName(field), text);
    }
    text.append("\r\n");
    for (const DevicePlan& device : plan.devices) {
        text.append(std::to_string(device.deviceId));
        for (const PlanField field : kPlanFields) {
            text.push_back(',');
            if (device.values.Has(field))
                AppendCsvField(PlanFieldText(field, device.target), text);
        }
        text.append("\r\n");
    }
    return text;
}

} // namespace orvane

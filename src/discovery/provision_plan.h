#pragma once
// A provisioning plan: the network settings that many terminals are given in one run, from a
// plan file (CSV) or from a range of addresses handed out in the tree's order. The whole plan
// is checked before anything is written; both front ends show it with the texts made here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/device_list.h"

namespace orvane {

// The columns of a plan file, in the order the filled-in plan is written.
enum class PlanField { Ip, Mask, Gateway, Port, Dhcp, Server, ServerIp, ServerPort, Rs485 };
inline constexpr std::array<PlanField, 9> kPlanFields = {
    PlanField::Ip,     PlanField::Mask,     PlanField::Gateway,    PlanField::Port, PlanField::Dhcp,
    PlanField::Server, PlanField::ServerIp, PlanField::ServerPort, PlanField::Rs485};

// The column's name in a plan file: "ip", "mask", "gateway", "port", "dhcp", "server",
// "server_ip", "server_port", "rs485".
std::string_view PlanFieldName(PlanField field);

// What a device is to be given. An empty value keeps the device's own. Addresses in network
// byte order; dhcp and server 1 or 0; rs485 an index into the form's RS485 mode list.
struct PlanValues {
    std::optional<std::uint32_t> ip, mask, gateway, serverIp;
    std::optional<std::int32_t> port, dhcp, server, serverPort, rs485;

    bool Has(PlanField field) const;
    bool operator==(const PlanValues&) const = default;
};

// A field of a device as the plan shows it: addresses dotted, "on"/"off", numbers, the RS485
// mode's name; "" for a value never read.
std::string PlanFieldText(PlanField field, const DeviceInfo& device);

// One device of a plan, before it is checked.
struct PlanEntry {
    std::uint32_t deviceId = 0;
    PlanValues values;
    int line = 0; // the plan file's line it came from; 0 for a range
    // The plan file's column of "id" and of each field (kPlanFields order; 0 when absent).
    int idColumn = 0;
    std::array<int, kPlanFields.size()> columns{};
};

// A plan file read: its entries, or the refusals, each naming the line and the column
// ("line 3, column 2 (mask): ..."). A plan with refusals is not used at all.
struct ParsedPlan {
    std::vector<PlanEntry> entries;
    std::vector<std::string> refusals;
};

// Parses a plan file (RFC 4180, header row, UTF-8, LF or CRLF): the column "id" (decimal or
// 0x hexadecimal) and any of the plan columns; an empty cell keeps the device's value.
ParsedPlan ParsePlanCsv(std::string_view text);

// Reads and parses the plan file at `path`. Returns 0 or kFileCannotOpen.
[[nodiscard]] int LoadPlanCsv(const std::filesystem::path& path, ParsedPlan& plan);

// A range: `first` and the addresses after it, given to `ids` in the tree's order, each with
// the `common` values (its ip is not used).
struct PlanRange {
    std::uint32_t first = 0; // network byte order
    PlanValues common;
    std::vector<std::uint32_t> ids;
};

// Whether a host on the segment answers for an address (an ARP probe); null asks nothing.
using AddressProbe = std::function<bool(std::uint32_t address)>;

struct RangeFill {
    std::vector<PlanEntry> entries;       // in the tree's order
    std::vector<std::uint32_t> skipped;   // addresses passed over because they are taken
    std::vector<std::string> refusals;    // a range that ran out of its subnet
    std::vector<std::uint32_t> notListed; // chosen IDs the list does not hold
};

// Hands out the addresses of `range`. An address is taken when another listed device has it,
// when it is one of `pcAddresses`, or when `probe` says a host answers for it; a device that
// already has the next address keeps it (nothing is probed for it), so a range run again
// gives every device the address it was given before.
RangeFill FillRange(const PlanRange& range, const CDeviceList& list,
                    const std::vector<std::uint32_t>& pcAddresses, const AddressProbe& probe);

// One device of a checked plan.
struct DevicePlan {
    std::uint32_t deviceId = 0;
    DeviceInfo current;             // the device as listed (its row copy)
    DeviceInfo target;              // the device as the plan leaves it
    PlanValues values;              // what the plan gives it
    std::vector<PlanField> changes; // the fields whose value changes, in column order

    bool Unchanged() const { return changes.empty(); }
};

// A whole plan checked against the list: every device listed, its values through the settings
// check of `set`, no address given twice. Refusals stop the plan; warnings stop it unless the
// user lets them through (--force).
struct PlanCheck {
    std::vector<DevicePlan> devices; // in the tree's order
    std::vector<std::string> refusals;
    std::vector<std::string> warnings;
    std::vector<std::uint32_t> notListed; // IDs the list does not hold (also a refusal each)
};

PlanCheck CheckPlan(const std::vector<PlanEntry>& entries, const CDeviceList& list,
                    const std::vector<std::uint32_t>& pcAddresses);

// The plan as a table: a header "Device  Field  Current  New" and one line per changed field,
// "unchanged" for a device at its target.
std::vector<std::string> PlanTableLines(const PlanCheck& plan);

// The filled-in plan as a plan file: the header and one row per device with its new values
// (every column of the plan; CRLF line ends, as the other CSV writers).
std::string PlanCsv(const PlanCheck& plan);

} // namespace orvane

#pragma once
// Texts of the network settings form.

#include <array>
#include <string_view>

namespace orvane {

// The RS485 mode list; DeviceInfo::rs485Mode is the index.
inline constexpr std::array<std::string_view, 6> kRs485ModeNames = {
    "Disabled", "Host(Old)", "Slave(Old)", "PC Conn.", "Host", "Slave"};

} // namespace orvane

#pragma once
// What a terminal's device type decides: its family (which information, configuration and
// RS485 blocks it uses) and the size of its event records.

#include <cstddef>
#include <cstdint>

namespace orvane {

enum class TerminalFamily {
    None, // a device type outside the table: no blocks are read
    A,    // types 0, 4, 5, 6, 10: information block 65, configuration block 16, RS485 101/116
    B,    // types 1, 3, 7, 11, 12: information block 81, configuration block 80
    C,    // type 2: information block 113, configuration block 112
};

TerminalFamily FamilyOf(std::int32_t deviceType);

// Block numbers and sizes.
inline constexpr std::uint16_t kInfoBlockA = 65;
inline constexpr std::uint16_t kInfoBlockB = 81;
inline constexpr std::uint16_t kInfoBlockC = 113;
inline constexpr std::uint16_t kConfigBlockA = 16;
inline constexpr std::uint16_t kConfigBlockB = 80;
inline constexpr std::uint16_t kConfigBlockC = 112;
inline constexpr std::uint16_t kRs485BlockType0 = 101;
inline constexpr std::uint16_t kRs485BlockA = 116;
inline constexpr std::uint16_t kOutputConfigBlock = 98;
inline constexpr std::size_t kOutputConfigBlockSize = 6528;

struct FamilyBlocks {
    std::uint16_t infoBlock = 0;
    std::size_t infoSize = 0;
    std::uint16_t configBlock = 0;
    std::size_t configSize = 0;
    std::uint16_t rs485Block = 0; // 0: the RS485 mode lives inside the configuration block
    std::size_t rs485Size = 0;
};

// The blocks of a device type; all zero for a type outside the families.
FamilyBlocks BlocksOf(std::int32_t deviceType);

// Size of the terminal's event records: 16 bytes for types below 4 and type 7, else 24.
std::size_t EventRecordSize(std::int32_t deviceType);

} // namespace orvane

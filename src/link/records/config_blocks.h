#pragma once
// The configuration and information blocks read with command 48 and written with command 49.
//
// A configuration write is always read, modify, write: every block keeps the bytes it was
// decoded from, and encoding writes the named fields over those bytes, so whatever the tool
// does not interpret goes back to the terminal exactly as it came.
//
// Integers are little-endian; flags are bytes (0 off, 1 on) kept as they came; an "IPv4 text"
// is a dotted address in a fixed NUL-terminated field; an "IPv4 value" is held here in network
// byte order, as in a socket address.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// Configuration block 16 (family A): the terminal's network settings.
struct NetworkBlock16 {
    static constexpr std::uint16_t kBlock = 16;
    static constexpr std::size_t kSize = 204;
    static constexpr std::size_t kTextField = 32;

    std::uint8_t dhcp = 0;        // offset 4
    std::uint32_t tcpPort = 0;    // offset 8
    std::string gateway;          // offset 44, IPv4 text
    std::string subnetMask;       // offset 76, IPv4 text
    std::string serverAddress;    // offset 108, IPv4 text
    std::uint8_t serverMode = 0;  // offset 144
    std::uint32_t serverPort = 0; // offset 148
    std::uint8_t timeSync = 0;    // offset 152
    std::array<std::uint8_t, kSize> raw{};

    static NetworkBlock16 Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

// Information block 65 (family A): three texts, each NUL-terminated within its field.
struct InfoBlock65 {
    static constexpr std::uint16_t kBlock = 65;
    static constexpr std::size_t kSize = 168;

    std::string macText;  // offset 4, up to offset 36
    std::string model;    // offset 36, up to offset 84
    std::string firmware; // offset 84, up to the end

    static InfoBlock65 Decode(std::span<const std::uint8_t, kSize> bytes);
};

// Information blocks 81 (family B) and 113 (family C), which share one layout.
struct InfoBlock81 {
    static constexpr std::uint16_t kBlock = 81;
    static constexpr std::uint16_t kBlockFamilyC = 113;
    static constexpr std::size_t kSize = 236;

    std::array<std::uint8_t, 6> mac{}; // offsets 36..41
    std::string firmware;              // offset 60, up to offset 76
    std::string model;                 // offset 76, up to the end

    static InfoBlock81 Decode(std::span<const std::uint8_t, kSize> bytes);
    // "%02x:%02x:%02x:%02x:%02x:%02x"
    std::string MacText() const;
};
using InfoBlock113 = InfoBlock81;

// The fields the tool uses in the system blocks 80 (family B) and 112 (family C); the two
// blocks hold the same fields at different offsets.
struct SystemBlockFields {
    std::uint8_t dhcp = 0;
    std::uint32_t gateway = 0;       // IPv4 value, network byte order
    std::uint32_t subnetMask = 0;    // IPv4 value, network byte order
    std::uint32_t serverAddress = 0; // IPv4 value, network byte order
    std::uint32_t serverPort = 0;    // also taken as the terminal's TCP port when reading
    std::uint8_t serverMode = 0;
    std::uint8_t timeSync = 0;
    std::uint32_t rs485Mode = 0;
    std::vector<std::uint8_t> raw; // the whole block as decoded
};

struct SystemBlock80 : SystemBlockFields {
    static constexpr std::uint16_t kBlock = 80;
    static constexpr std::size_t kSize = 12288;

    static SystemBlock80 Decode(std::span<const std::uint8_t, kSize> bytes);
    std::vector<std::uint8_t> Encode() const;
};

struct SystemBlock112 : SystemBlockFields {
    static constexpr std::uint16_t kBlock = 112;
    static constexpr std::size_t kSize = 15952;

    static SystemBlock112 Decode(std::span<const std::uint8_t, kSize> bytes);
    std::vector<std::uint8_t> Encode() const;
};

// RS485 block 101 (device type 0): the RS485 mode as a 16-bit value at offset 0.
struct Rs485Block101 {
    static constexpr std::uint16_t kBlock = 101;
    static constexpr std::size_t kSize = 136;

    std::uint16_t mode = 0;
    std::array<std::uint8_t, kSize> raw{};

    // A mode below 1 is written as 0.
    void SetMode(int newMode) { mode = newMode < 1 ? 0 : static_cast<std::uint16_t>(newMode); }
    static Rs485Block101 Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

// RS485 block 116 (the other family-A types): the RS485 mode as a 16-bit value at offset 4.
struct Rs485Block116 {
    static constexpr std::uint16_t kBlock = 116;
    static constexpr std::size_t kSize = 144;

    std::uint16_t mode = 0;
    std::array<std::uint8_t, kSize> raw{};

    static Rs485Block116 Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

} // namespace orvane

#pragma once
// Information, configuration and RS485 blocks laid out by hand from the documented offsets,
// with a filler pattern in every byte the tool does not interpret, so that a test sees which
// bytes a reader took and a writer changed.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Filler(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 29 + (i >> 7) + seed) | 0x80;
    return b;
}

// A NUL-terminated text at `at`, the rest of its field (up to `end`) zero.
inline void PutText(Bytes& b, std::size_t at, std::size_t end, const std::string& text) {
    for (std::size_t i = at; i < end; ++i)
        b[i] = i - at < text.size() ? static_cast<std::uint8_t>(text[i - at]) : 0;
}

inline void PutLe(Bytes& b, std::size_t at, std::uint32_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An IPv4 value: the first octet in the lowest byte.
inline void PutAddress(Bytes& b, std::size_t at, std::array<std::uint8_t, 4> octets) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = octets[i];
}

// Information block 65 (family A): MAC text at 4, model at 36, firmware at 84.
inline Bytes InfoBlock65Bytes(const std::string& mac, const std::string& model,
                              const std::string& firmware) {
    Bytes b = Filler(168, 65);
    PutText(b, 4, 36, mac);
    PutText(b, 36, 84, model);
    PutText(b, 84, 168, firmware);
    return b;
}

// Information blocks 81 and 113 (families B and C): MAC bytes at 36, firmware at 60, model at 76.
inline Bytes InfoBlock81Bytes(std::array<std::uint8_t, 6> mac, const std::string& firmware,
                              const std::string& model) {
    Bytes b = Filler(236, 81);
    for (int i = 0; i < 6; ++i)
        b[36 + i] = mac[i];
    PutText(b, 60, 76, firmware);
    PutText(b, 76, 236, model);
    return b;
}

// The settings a configuration block carries.
struct BlockSettings {
    std::uint8_t dhcp = 0;
    std::uint32_t port = 0; // block 16 only
    std::string gateway = "0.0.0.0";
    std::string mask = "0.0.0.0";
    std::string server = "0.0.0.0";
    std::array<std::uint8_t, 4> gatewayValue{}; // blocks 80 and 112
    std::array<std::uint8_t, 4> maskValue{};
    std::array<std::uint8_t, 4> serverValue{};
    std::uint8_t serverMode = 0;
    std::uint32_t serverPort = 0;
    std::uint8_t timeSync = 0;
    std::uint32_t rs485Mode = 0; // blocks 80 and 112
};

// Configuration block 16 (family A).
inline Bytes Block16Bytes(const BlockSettings& s) {
    Bytes b = Filler(204, 16);
    b[4] = s.dhcp;
    PutLe(b, 8, s.port);
    PutText(b, 44, 76, s.gateway);
    PutText(b, 76, 108, s.mask);
    PutText(b, 108, 140, s.server);
    b[144] = s.serverMode;
    PutLe(b, 148, s.serverPort);
    b[152] = s.timeSync;
    return b;
}

// Offsets of the settings in blocks 80 and 112.
struct SystemOffsets {
    std::size_t size, dhcp, gateway, mask, server, serverPort, serverMode, timeSync, rs485;
};
inline constexpr SystemOffsets kBlock80{12288, 100, 108, 112, 116, 120, 124, 125, 7776};
inline constexpr SystemOffsets kBlock112{15952, 112, 120, 124, 128, 132, 136, 137, 7784};

inline Bytes SystemBlockBytes(const SystemOffsets& o, const BlockSettings& s) {
    Bytes b = Filler(o.size, static_cast<std::uint8_t>(o.dhcp));
    b[o.dhcp] = s.dhcp;
    PutAddress(b, o.gateway, s.gatewayValue);
    PutAddress(b, o.mask, s.maskValue);
    PutAddress(b, o.server, s.serverValue);
    PutLe(b, o.serverPort, s.serverPort);
    b[o.serverMode] = s.serverMode;
    b[o.timeSync] = s.timeSync;
    PutLe(b, o.rs485, s.rs485Mode);
    return b;
}

// RS485 block 101 (type 0): the mode, 16 bits at offset 0.
inline Bytes Rs485Block101Bytes(std::uint16_t mode) {
    Bytes b = Filler(136, 101);
    PutLe(b, 0, mode, 2);
    return b;
}

// RS485 block 116 (other family-A types): the mode, 16 bits at offset 4.
inline Bytes Rs485Block116Bytes(std::uint16_t mode) {
    Bytes b = Filler(144, 116);
    PutLe(b, 4, mode, 2);
    return b;
}

} // namespace orvane::test

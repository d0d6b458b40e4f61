/*
 * Converts the terminal's fixed-size configuration and information blocks to structs and, for the
 * configuration blocks, back to bytes. Decode picks the named fields out by offset and keeps a
 * copy of the whole block in raw; Encode starts from that copy and lays the fields over it. Blocks
 * 80 and 112 share one decoder and one encoder, steered by a table of offsets. The information
 * blocks are only decoded, so they keep no raw copy.
 */
#include "link/records/config_blocks.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/ipv4_text.h"

namespace orvane {
namespace {

std::string Text(const std::uint8_t* field, std::size_t size) {
    return std::string(LoadFixedText(field, size));
}

// Writes a text field only when its text differs from what the field holds, so that a field
// the caller left alone goes back byte for byte, even one filled to its end without a NUL.
void StoreChangedText(std::uint8_t* field, std::size_t size, const std::string& text) {
    if (LoadFixedText(field, size) != text)
        StoreFixedText(field, size, text);
}

// The four bytes are first read as a little-endian integer and then converted to network order;
// StoreIpv4Value does the same two steps in reverse.
std::uint32_t LoadIpv4Value(const std::uint8_t* p) {
    return Ipv4FromWireValue(LoadLe32(p));
}

void StoreIpv4Value(std::uint8_t* p, std::uint32_t netOrder) {
    StoreLe32(p, Ipv4ToWireValue(netOrder));
}

// Offsets of the fields that blocks 80 and 112 share.
struct SystemLayout {
    std::size_t dhcp, gateway, subnetMask, serverAddress, serverPort, serverMode, timeSync,
        rs485Mode;
};
// The values follow the member order of SystemLayout. From dhcp to timeSync, block 112 lies 12
// bytes further on than block 80, but rs485Mode only 8 (7784 against 7776), so one table cannot be
// derived from the other by a single shift.
constexpr SystemLayout kLayout80{100, 108, 112, 116, 120, 124, 125, 7776};
constexpr SystemLayout kLayout112{112, 120, 124, 128, 132, 136, 137, 7784};

// The offsets are not checked against the span. Both callers pass a fixed-size span that reaches
// past the last field, which ends at 7780 in block 80 and at 7788 in block 112.
void DecodeSystem(const SystemLayout& l, std::span<const std::uint8_t> bytes,
                  SystemBlockFields& f) {
    const std::uint8_t* p = bytes.data();
    f.dhcp = p[l.dhcp];
    f.gateway = LoadIpv4Value(p + l.gateway);
    f.subnetMask = LoadIpv4Value(p + l.subnetMask);
    f.serverAddress = LoadIpv4Value(p + l.serverAddress);
    f.serverPort = LoadLe32(p + l.serverPort);
    f.serverMode = p[l.serverMode];
    f.timeSync = p[l.timeSync];
    f.rs485Mode = LoadLe32(p + l.rs485Mode);
    f.raw.assign(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> EncodeSystem(const SystemLayout& l, std::size_t size,
                                       const SystemBlockFields& f) {
    std::vector<std::uint8_t> out(size, 0);
    // A raw copy shorter than the block leaves zeros behind it, and a longer one is cut. Fields
    // set without a prior Decode therefore encode over an all-zero block.
    std::copy_n(f.raw.begin(), std::min(f.raw.size(), size), out.begin());
    std::uint8_t* p = out.data();
    // The fields must be stored after the raw copy, or the old bytes would overwrite them.
    p[l.dhcp] = f.dhcp;
    StoreIpv4Value(p + l.gateway, f.gateway);
    StoreIpv4Value(p + l.subnetMask, f.subnetMask);
    StoreIpv4Value(p + l.serverAddress, f.serverAddress);
    StoreLe32(p + l.serverPort, f.serverPort);
    p[l.serverMode] = f.serverMode;
    p[l.timeSync] = f.timeSync;
    StoreLe32(p + l.rs485Mode, f.rs485Mode);
    return out;
}

} // namespace

// The three texts fill offsets 44 to 139 without a gap; bytes that belong to no named field
// survive only in raw.
NetworkBlock16 NetworkBlock16::Decode(std::span<const std::uint8_t, kSize> bytes) {
    const std::uint8_t* p = bytes.data();
    NetworkBlock16 b;
    b.dhcp = p[4];
    b.tcpPort = LoadLe32(p + 8);
    b.gateway = Text(p + 44, kTextField);
    b.subnetMask = Text(p + 76, kTextField);
    b.serverAddress = Text(p + 108, kTextField);
    b.serverMode = p[144];
    b.serverPort = LoadLe32(p + 148);
    b.timeSync = p[152];
    std::copy(bytes.begin(), bytes.end(), b.raw.begin());
    return b;
}

std::array<std::uint8_t, NetworkBlock16::kSize> NetworkBlock16::Encode() const {
    // Works on a copy, so raw still holds the decoded bytes afterwards. A change made in raw at a
    // named field's offset has no effect, because the field is written over it.
    std::array<std::uint8_t, kSize> out = raw;
    std::uint8_t* p = out.data();
    p[4] = dhcp;
    StoreLe32(p + 8, tcpPort);
    StoreChangedText(p + 44, kTextField, gateway);
    StoreChangedText(p + 76, kTextField, subnetMask);
    StoreChangedText(p + 108, kTextField, serverAddress);
    p[144] = serverMode;
    StoreLe32(p + 148, serverPort);
    p[152] = timeSync;
    return out;
}

InfoBlock65 InfoBlock65::Decode(std::span<const std::uint8_t, kSize> bytes) {
    const std::uint8_t* p = bytes.data();
    InfoBlock65 b;
    // Each width is the next field's offset minus its own, here 32 bytes, so a text without a NUL
    // cannot run into its neighbour.
    b.macText = Text(p + 4, 36 - 4);
    b.model = Text(p + 36, 84 - 36);
    b.firmware = Text(p + 84, kSize - 84);
    return b;
}

InfoBlock81 InfoBlock81::Decode(std::span<const std::uint8_t, kSize> bytes) {
    const std::uint8_t* p = bytes.data();
    InfoBlock81 b;
    std::copy_n(p + 36, b.mac.size(), b.mac.begin());
    b.firmware = Text(p + 60, 76 - 60);
    b.model = Text(p + 76, kSize - 76);
    return b;
}

std::string InfoBlock81::MacText() const {
    // Six pairs of digits, five colons and the terminating NUL make 18 characters.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

SystemBlock80 SystemBlock80::Decode(std::span<const std::uint8_t, kSize> bytes) {
    SystemBlock80 b;
    DecodeSystem(kLayout80, bytes, b);
    return b;
}

std::vector<std::uint8_t> SystemBlock80::Encode() const {
    // Passes only the shared base fields; the layout and the size are what tell the two system
    // blocks apart.
    return EncodeSystem(kLayout80, kSize, *this);
}

SystemBlock112 SystemBlock112::Decode(std::span<const std::uint8_t, kSize> bytes) {
    SystemBlock112 b;
    DecodeSystem(kLayout112, bytes, b);
    return b;
}

std::vector<std::uint8_t> SystemBlock112::Encode() const {
    return EncodeSystem(kLayout112, kSize, *this);
}

Rs485Block101 Rs485Block101::Decode(std::span<const std::uint8_t, kSize> bytes) {
    Rs485Block101 b;
    std::copy(bytes.begin(), bytes.end(), b.raw.begin());
    b.mode = LoadLe16(bytes.data());
    return b;
}

std::array<std::uint8_t, Rs485Block101::kSize> Rs485Block101::Encode() const {
    std::array<std::uint8_t, kSize> out = raw;
    // Replaces just the first two bytes, low byte first: mode 258 is stored as 02 01, and the
    // other 134 bytes go back from raw.
    StoreLe16(out.data(), mode);
    return out;
}

Rs485Block116 Rs485Block116::Decode(std::span<const std::uint8_t, kSize> bytes) {
    Rs485Block116 b;
    std::copy(bytes.begin(), bytes.end(), b.raw.begin());
    // The mode sits behind four bytes that are not interpreted; they are kept in raw and returned
    // by Encode.
    b.mode = LoadLe16(bytes.data() + 4);
    return b;
}

std::array<std::uint8_t, Rs485Block116::kSize> Rs485Block116::Encode() const {
    std::array<std::uint8_t, kSize> out = raw;
    StoreLe16(out.data() + 4, mode);
    return out;
}

} // namespace orvane

#pragma once
// The data of the fingerprint diagnostics: stored templates, trace results, the access-control
// configuration and the RS485 test configuration. Integers little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

inline constexpr std::size_t kTemplateDataSize = 384;
inline constexpr std::size_t kFingerprintImageMax = 307200; // room given to a scanned image
inline constexpr std::size_t kLogCacheMax = 3072;           // room given to the log cache

// One stored fingerprint template.
struct TemplateRecord {
    static constexpr std::size_t kSize = 396;

    std::uint32_t userId = 0;                           // offset 0
    std::uint16_t fingerNumber = 0;                     // offset 4
    std::array<std::uint8_t, 2> bytes6{};               // offset 6, not interpreted
    std::uint8_t templateNumber = 0;                    // offset 8
    std::array<std::uint8_t, 3> bytes9{};               // offset 9, not interpreted
    std::array<std::uint8_t, kTemplateDataSize> data{}; // offset 12

    static TemplateRecord Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

// One identification recorded by a terminal in trace mode: a 36-byte head, the template, the
// match entries and a bitmap file, each as long as the head says.
struct TraceResult {
    static constexpr std::size_t kHeadSize = 36;
    static constexpr std::size_t kMatchEntrySize = 12;

    std::uint32_t startTimeMs = 0;          // offset 0
    std::int32_t matchResult = 0;           // offset 8
    std::uint32_t endTimeMs = 0;            // offset 12
    std::uint32_t word16 = 0;               // offset 16, not interpreted
    std::array<std::uint8_t, 8> bytes28{};  // offset 28, not interpreted
    std::vector<std::uint8_t> templateData; // offset 36, T bytes (T at offset 24)
    // N entries (N at offset 4) of three 32-bit values each, after the template.
    std::vector<std::array<std::uint32_t, 3>> matches;
    std::vector<std::uint8_t> bitmap; // B bytes (B at offset 20), after the entries

    // Decodes a received result. Returns 0, or kErrTcpTimeout when the bytes are shorter than the
    // head or than the lengths the head announces.
    [[nodiscard]] static int Decode(std::span<const std::uint8_t> bytes, TraceResult& out);
    std::vector<std::uint8_t> Encode() const;
};

// The access-control configuration: three parts as the terminal sends them, each with its
// entry count, stored as one 80396-byte record.
struct AccessControlSet {
    static constexpr std::size_t kSize = 80396;
    static constexpr std::size_t kParts = 3;
    static constexpr std::array<std::size_t, kParts> kPartSize = {29696, 9728, 40960};
    // Offsets of each part's count; the part's bytes follow the count directly.
    static constexpr std::array<std::size_t, kParts> kCountOffset = {0, 29700, 39432};

    std::array<std::uint32_t, kParts> counts{};
    // parts[i] holds kPartSize[i] bytes; what a reply did not fill stays zero.
    std::array<std::vector<std::uint8_t>, kParts> parts = {std::vector<std::uint8_t>(kPartSize[0]),
                                                           std::vector<std::uint8_t>(kPartSize[1]),
                                                           std::vector<std::uint8_t>(kPartSize[2])};

    static AccessControlSet Decode(std::span<const std::uint8_t, kSize> bytes);
    std::vector<std::uint8_t> Encode() const;
};

// The RS485 test configuration, built by the tool with fixed values.
struct Rs485TestRecord {
    static constexpr std::size_t kSize = 64;

    std::uint32_t baudRate = 115200; // offset 0
    std::uint32_t word4 = 5;         // offset 4
    std::uint32_t word20 = 2048;     // offset 20
    // Offset 24, an IPv4 value as on the wire (first octet in the lowest byte): 192.168.10.102.
    std::uint32_t addressValue = 0x660AA8C0u;

    static Rs485TestRecord Decode(std::span<const std::uint8_t, kSize> bytes);
    std::array<std::uint8_t, kSize> Encode() const;
};

} // namespace orvane

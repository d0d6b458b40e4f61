#pragma once
// Explicit little-endian access to wire and file bytes. Records are always encoded and
// decoded field by field through these, never by casting a packed structure.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace orvane {

using Byte = std::uint8_t;

inline std::uint16_t LoadLe16(const Byte* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLe32(const Byte* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void StoreLe16(Byte* p, std::uint16_t v) {
    p[0] = static_cast<Byte>(v);
    p[1] = static_cast<Byte>(v >> 8);
}

inline void StoreLe32(Byte* p, std::uint32_t v) {
    p[0] = static_cast<Byte>(v);
    p[1] = static_cast<Byte>(v >> 8);
    p[2] = static_cast<Byte>(v >> 16);
    p[3] = static_cast<Byte>(v >> 24);
}

// A fixed-size text field: the text, NUL-terminated, the rest of the field zero. A text that
// does not fit is cut so that the terminating NUL still fits.
inline void StoreFixedText(Byte* p, std::size_t fieldSize, std::string_view text) {
    std::memset(p, 0, fieldSize);
    if (fieldSize == 0)
        return;
    const std::size_t n = text.size() < fieldSize ? text.size() : fieldSize - 1;
    std::memcpy(p, text.data(), n);
}

// Reads a fixed-size text field up to its first NUL, never past the field.
inline std::string_view LoadFixedText(const Byte* p, std::size_t fieldSize) {
    const auto* s = reinterpret_cast<const char*>(p);
    std::size_t n = 0;
    while (n < fieldSize && s[n] != '\0')
        ++n;
    return {s, n};
}

} // namespace orvane

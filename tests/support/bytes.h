#pragma once
// Bytes as the tests write and read them: hex text both ways, patterned byte vectors, and
// little-endian fields read and written at an offset. Reads check their bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::test {

using Bytes = std::vector<std::uint8_t>;

// Lower-case hex digits, two a byte.
inline std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

template <class Container> std::string Hex(const Container& b) {
    return Hex(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

// Bytes of a hex text; empty when the text is not all hex digit pairs.
inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// n bytes seed, seed + step, seed + 2 step, ... (mod 256).
inline Bytes Pattern(std::size_t n, std::uint8_t seed, unsigned step) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * step);
    return b;
}

inline std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 2 > b.size())
        throw std::out_of_range("Get16 past the end");
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size())
        throw std::out_of_range("Get32 past the end");
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    (void)b.at(at + 1); // throws past the end
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    (void)b.at(at + 3); // throws past the end
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A caller's buffer followed by guard bytes: the code under test gets Room(), and GuardIntact()
// tells that it wrote nothing past it.
class GuardedBytes {
public:
    static constexpr std::size_t kGuardSize = 64;

    explicit GuardedBytes(std::size_t room, std::uint8_t fill = 0)
        : room_(room), bytes_(room, fill) {
        for (std::size_t i = 0; i < kGuardSize; ++i)
            bytes_.push_back(GuardByte(i));
    }

    std::span<std::uint8_t> Room() { return {bytes_.data(), room_}; }
    std::size_t size() const { return room_; }
    std::uint8_t operator[](std::size_t i) const {
        if (i >= room_)
            throw std::out_of_range("GuardedBytes index past the room");
        return bytes_[i];
    }
    // The room as it is now, or its first `n` bytes.
    Bytes Contents(std::size_t n) const {
        return Bytes(bytes_.begin(),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(n, room_)));
    }
    Bytes Contents() const { return Contents(room_); }

    bool GuardIntact() const {
        for (std::size_t i = 0; i < kGuardSize; ++i)
            if (bytes_[room_ + i] != GuardByte(i))
                return false;
        return true;
    }

private:
    static std::uint8_t GuardByte(std::size_t i) {
        return static_cast<std::uint8_t>(0xA5 ^ (i * 37));
    }

    std::size_t room_;
    Bytes bytes_;
};

} // namespace orvane::test

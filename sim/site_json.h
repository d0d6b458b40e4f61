#pragma once
// Reading the values of a site file: numbers in JSON or as decimal or 0x hex text, hex byte
// texts, texts and switches. A bad value, or one of another JSON type, throws SiteError naming
// its key, which the parser turns into its one-line message.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::sim {

struct SiteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::uint64_t Number(const nlohmann::json& v, const std::string& what) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        std::size_t used = 0;
        try {
            const std::uint64_t n = std::stoull(s, &used, 0);
            if (used == s.size())
                return n;
        } catch (const std::exception&) {
        }
    }
    throw SiteError(what + ": not a non-negative number");
}

template <class T> T Bounded(const nlohmann::json& v, const std::string& what, std::uint64_t max) {
    const std::uint64_t n = Number(v, what);
    if (n > max)
        throw SiteError(what + ": out of range");
    return static_cast<T>(n);
}

inline std::vector<std::uint8_t> Hex(const std::string& text, const std::string& what) {
    if (text.size() % 2 != 0)
        throw SiteError(what + ": odd number of hex digits");
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string pair = text.substr(2 * i, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw SiteError(what + ": bad hex digit");
        out[i] = static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16));
    }
    return out;
}

// A text value; anything else is refused naming `what`.
inline std::string TextValue(const nlohmann::json& v, const std::string& what) {
    if (!v.is_string())
        throw SiteError(what + ": not a text");
    return v.get<std::string>();
}

// The text under `key` of `object`, `fallback` when it is absent.
inline std::string TextField(const nlohmann::json& object, const char* key,
                             const std::string& fallback, const std::string& what) {
    return object.contains(key) ? TextValue(object[key], what) : fallback;
}

// The switch under `key` of `object` (true or false), false when it is absent.
inline bool Flag(const nlohmann::json& object, const char* key, const std::string& what) {
    if (!object.contains(key))
        return false;
    const nlohmann::json& v = object[key];
    if (!v.is_boolean())
        throw SiteError(what + ": not true or false");
    return v.get<bool>();
}

inline std::vector<std::uint8_t> HexValue(const nlohmann::json& v, const std::string& what) {
    if (!v.is_string())
        throw SiteError(what + ": not a hex text");
    return Hex(v.get<std::string>(), what);
}

} // namespace orvane::sim

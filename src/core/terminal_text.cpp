/*
 * Makes text harmless to print by walking it once and choosing, for each position, between copying
 * and escaping. ASCII is settled by value alone; from 0x80 up, Utf8SequenceLength decides whether
 * a whole character starts there. A valid character is consumed whole, a bad byte alone.
 */
#include "core/terminal_text.h"

#include <cstddef>
#include <cstdint>

namespace orvane {
namespace {

// The length of the well-formed UTF-8 sequence that starts at text[at] (2 to 4), or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xbf; // the range of the second byte
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // The second byte's range settles these cases: ed a0 80 would be the surrogate U+D800, and
        // f4 90 80 80 would be U+110000.
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        else if (lead == 0xed)
            high = 0x9f; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90; // no overlong forms
        else if (lead == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is never read past
    // it.
    if (at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    }
    return length;
}

void AppendHexEscape(std::string& out, std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits are written even for small values, so 0x07 gives \x07 and a digit that follows in
    // the text cannot be taken for part of the escape.
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
}

} // namespace

std::string EscapeTerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == '\\') {
            out += "\\\\";
            ++i;
        } else if (b < 0x20 || b == 0x7f) {
            AppendHexEscape(out, b);
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else if (const std::size_t n = Utf8SequenceLength(text, i); n == 0) {
            AppendHexEscape(out, b);
            // Moving on by one byte lets the next one be judged afresh: c3 41 gives \xc3 and then
            // a plain A.
            ++i;
        } else if (b == 0xc2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9f) {
            // A C1 control: U+0080 .. U+009F.
            AppendHexEscape(out, b);
            AppendHexEscape(out, static_cast<std::uint8_t>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace orvane

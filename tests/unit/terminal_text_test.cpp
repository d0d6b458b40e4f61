// Texts from terminals and files on the user's terminal: controls and malformed bytes escaped,
// everything else kept.

#include <gtest/gtest.h>

#include <string>

#include "core/terminal_text.h"

namespace orvane {
namespace {

TEST(TerminalTextTest, EscapesWhatATerminalWouldActOn) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"FP Reader 300 ~!@#$%^&*()[]{}", "FP Reader 300 ~!@#$%^&*()[]{}"},
        // A colour change, a window title and a screen clear.
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"\x1b"
         "c",
         "\\x1bc"},
        // Every other control byte, DEL and a NUL inside the text.
        {"a\tb\nc\rd\be", "a\\x09b\\x0ac\\x0dd\\x08e"},
        {"\x01\x1f\x7f"s, "\\x01\\x1f\\x7f"},
        {"a\0b"s, "a\\x00b"},
        // A backslash is doubled: the text "\x1b" and the byte ESC stay apart.
        {"\\", "\\\\"},
        {"\\x1b", "\\\\x1b"},
        // UTF-8 characters stay; the C1 controls (here CSI, U+009B) are escaped.
        {"Kartenleser \xc3\xa4 \xe2\x82\xac \xf0\x9f\x94\x91",
         "Kartenleser \xc3\xa4 \xe2\x82\xac \xf0\x9f\x94\x91"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        // Bytes of no well-formed sequence: a lone CSI byte, a cut sequence, an overlong ESC,
        // a surrogate, a code point above U+10FFFF, bytes that never occur.
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"a\xe2\x82", "a\\xe2\\x82"},
        {"\xc0\x9b", "\\xc0\\x9b"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xfe\xff", "\\xfe\\xff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeTerminalText(c.text), c.shown) << "text of " << c.text.size() << " bytes";
}

} // namespace
} // namespace orvane

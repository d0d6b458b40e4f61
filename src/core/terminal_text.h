#pragma once
// Texts that come from a terminal or a file (model, firmware and MAC texts, event and file
// names) may hold anything. Before they reach a user's terminal, what it would act on is
// written out as an escape, so no text can move the cursor, change colours or retitle the
// window.

#include <string>
#include <string_view>

namespace orvane {

// `text` with every byte that a terminal could take for a control written as \xNN (lower-case
// hex): bytes below 0x20, 0x7f, the C1 controls (U+0080 .. U+009F, in UTF-8 two bytes, each
// written as \xNN) and every byte that is not part of a well-formed UTF-8 sequence. A
// backslash becomes \\, so each backslash of the result starts an escape and the original
// bytes can be told from the result. Printable ASCII and other UTF-8 characters stay as they
// are.
std::string EscapeTerminalText(std::string_view text);

} // namespace orvane

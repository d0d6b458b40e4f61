#pragma once
// A program's help, written once: the --help text, each command's help and the man page are
// all rendered from the same page, so that they cannot drift apart.

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct HelpOption {
    std::string name;  // "--out"
    std::string value; // "F.bmp"; empty for a switch
    std::string text;
};

struct HelpCommand {
    std::string name;
    std::vector<std::string> synopsis; // lines after the program name: "search", "image scan ID"
    std::string summary;               // one line
    std::string description;           // paragraphs separated by an empty line; may be empty
    std::vector<HelpOption> options;
    std::vector<std::string> examples; // whole command lines
};

struct HelpSection {
    std::string title; // "EXIT STATUS"
    std::string text;  // paragraphs separated by an empty line
};

struct HelpPage {
    std::string program;               // "orvane"
    std::string manSection;            // "1"
    std::string summary;               // the NAME line
    std::vector<std::string> synopsis; // lines after the program name
    std::string description;
    std::vector<HelpOption> options;
    std::vector<HelpCommand> commands;
    std::vector<HelpSection> sections; // after the commands
};

// The text of `program --help`: synopsis, description, commands with their summaries, options.
std::string HelpText(const HelpPage& page);

// The text of `program COMMAND --help`.
std::string CommandHelpText(const HelpPage& page, const HelpCommand& command);

// The page as troff with the man(7) macros. `version` goes into the page's footer.
std::string ManPage(const HelpPage& page, std::string_view version);

// The command of that name, or nullptr.
const HelpCommand* FindHelpCommand(const HelpPage& page, std::string_view name);

// The option of that name, or nullptr.
const HelpOption* FindHelpOption(const std::vector<HelpOption>& options, std::string_view name);

// The candidate closest to `word` by edit distance (a swap of two neighbours counts as one
// edit), when it is close enough to be what was meant; empty otherwise. Ties go to the
// earlier candidate.
std::string ClosestName(std::string_view word, const std::vector<std::string>& candidates);

// Wraps `text` (paragraphs separated by an empty line) to `width` columns with `indent` spaces.
std::string WrapText(std::string_view text, std::size_t indent, std::size_t width = 79);

} // namespace orvane

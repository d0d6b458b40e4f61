/*
 * Turns structured help data into two kinds of text: terminal help wrapped to a width, and troff
 * source for a manual page. Both split prose into paragraphs at blank lines and leave indented
 * paragraphs unwrapped; only the manual path escapes its text. The builders append to one string
 * and finish each block with a newline, which troff needs because its requests count only at the
 * start of a line. The lookups at the end find a command or option by exact name, or the nearest
 * name to a mistyped word.
 */
#include "help/help_page.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace orvane {
namespace {

constexpr std::size_t kOptionColumn = 24;

// Cuts at each pair of newlines. Four newlines in a row produce an empty piece, which is dropped;
// after three, the odd one stays at the front of the next paragraph. Text without a blank line is
// one paragraph, and empty text gives none.
std::vector<std::string> Paragraphs(std::string_view text) {
    std::vector<std::string> paragraphs;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            paragraphs.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return paragraphs;
}

// A paragraph whose lines are indented is kept as it stands (a list, a file format).
bool IsPreformatted(std::string_view paragraph) {
    return paragraph.rfind("  ", 0) == 0;
}

// A synopsis line that continues the one before it (indented) and takes no program name.
bool IsContinuation(std::string_view line) {
    return line.rfind(' ', 0) == 0;
}

// Aligns the later lines under the first. For a program named "foo" the prefix "usage: foo " is 11
// characters: a further form gets 7 spaces and then "foo ", while a continuation gets 11 spaces in
// front of its own indentation.
std::string SynopsisLines(const std::string& program, const std::vector<std::string>& lines) {
    const std::string usage = "usage: " + program + " ";
    const std::string indent(usage.size(), ' ');
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0)
            out += usage + lines[i] + '\n';
        else if (IsContinuation(lines[i]))
            out += indent + lines[i] + '\n';
        else
            out += std::string(usage.size() - program.size() - 1, ' ') + program + " " + lines[i] +
                   '\n';
    }
    return out;
}

// `firstColumn` is how much of the current line the caller has already written; the text is padded
// from there to `indent`. Line breaks and runs of spaces in the paragraph collapse to single
// spaces.
std::string WrapParagraph(std::string_view paragraph, std::size_t indent, std::size_t width,
                          std::size_t firstColumn = 0) {
    std::string out;
    std::size_t column = firstColumn;
    if (column < indent) {
        out.append(indent - column, ' ');
        column = indent;
    }
    bool lineEmpty = true;
    std::istringstream words{std::string(paragraph)};
    std::string word;
    while (words >> word) {
        // The 1 is the space before the word: at column 70 with width 79, a word of 8 letters
        // still fits and one of 9 wraps. The first word of a line is never wrapped, so a word
        // longer than the line overruns it instead of looping or leaving a blank line.
        if (!lineEmpty && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    out += '\n';
    return out;
}

std::string OptionLabel(const HelpOption& option) {
    return option.value.empty() ? option.name : option.name + " " + option.value;
}

void AppendOptions(std::string& out, const std::vector<HelpOption>& options) {
    for (const HelpOption& option : options) {
        std::string line = "  " + OptionLabel(option);
        // At least two spaces must separate label and text. A label of 20 characters makes a line
        // of 22 and keeps its text beside it; one of 21 stands alone, with the text starting on
        // the next line.
        if (line.size() + 2 > kOptionColumn) {
            out += line + '\n';
            out += WrapParagraph(option.text, kOptionColumn, 79);
        } else {
            out += line;
            out += WrapParagraph(option.text, kOptionColumn, 79, line.size());
        }
    }
}

// Escapes text for troff: backslashes, hyphens (as minus signs, which options need), and a
// control character at the start of a line.
std::string Troff(std::string_view text) {
    std::string out;
    // The text is treated as if it opened a line. Where a caller puts it in mid-line, the extra \&
    // has no width and prints nothing.
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

void AppendManText(std::string& out, std::string_view text) {
    bool first = true;
    for (const std::string& paragraph : Paragraphs(text)) {
        // The break goes only between paragraphs, so a caller that needs one before the first must
        // write it itself, as ManPage does before a command's description.
        if (!first)
            out += ".PP\n";
        first = false;
        if (IsPreformatted(paragraph))
            out += ".nf\n" + Troff(paragraph) + "\n.fi\n";
        else
            out += Troff(paragraph) + '\n';
    }
}

void AppendManOptions(std::string& out, const std::vector<HelpOption>& options) {
    for (const HelpOption& option : options) {
        // .TP takes the next whole line as the tag and what follows as the indented body, so name
        // and value must share one line. \fB, \fI and \fR switch to bold, italic and roman.
        out += ".TP\n\\fB" + Troff(option.name) + "\\fR";
        if (!option.value.empty())
            out += " \\fI" + Troff(option.value) + "\\fR";
        out += '\n' + Troff(option.text) + '\n';
    }
}

std::string Upper(std::string text) {
    // The character is taken as unsigned because toupper is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::string WrapText(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out;
    bool first = true;
    for (const std::string& paragraph : Paragraphs(text)) {
        if (!first)
            out += '\n';
        first = false;
        // Preformatted lines are indented but never wrapped, even past `width`, so tables and file
        // formats keep their columns.
        if (IsPreformatted(paragraph)) {
            std::istringstream lines(paragraph);
            for (std::string line; std::getline(lines, line);)
                out += std::string(indent, ' ') + line + '\n';
        } else {
            out += WrapParagraph(paragraph, indent, width);
        }
    }
    return out;
}

std::string HelpText(const HelpPage& page) {
    std::string out = SynopsisLines(page.program, page.synopsis);
    out += '\n' + WrapText(page.description, 0);
    if (!page.commands.empty()) {
        out += "\ncommands:\n";
        // Commands are laid out by the option code: with an empty value, the label is just the
        // name.
        std::vector<HelpOption> rows;
        for (const HelpCommand& command : page.commands)
            rows.push_back({command.name, "", command.summary});
        AppendOptions(out, rows);
    }
    if (!page.options.empty()) {
        out += "\noptions:\n";
        AppendOptions(out, page.options);
    }
    if (!page.commands.empty()) {
        out += "\nSee '" + page.program + " COMMAND --help' for a command's options, and 'man " +
               page.program + "' for the whole manual.\n";
    }
    return out;
}

std::string CommandHelpText(const HelpPage& page, const HelpCommand& command) {
    // Only the program name is put in front of these lines, so the command's own name appears only
    // where its synopsis lines contain it.
    std::string out = SynopsisLines(page.program, command.synopsis);
    out += '\n' + WrapText(command.summary, 0);
    if (!command.description.empty())
        out += '\n' + WrapText(command.description, 0);
    if (!command.options.empty()) {
        out += "\noptions:\n";
        AppendOptions(out, command.options);
    }
    if (!command.examples.empty()) {
        out += "\nexamples:\n";
        for (const std::string& example : command.examples)
            out += "  " + example + '\n';
    }
    return out;
}

std::string ManPage(const HelpPage& page, std::string_view version) {
    // The fields of .TH are title, section, date, source and manual name, in that order; the date
    // is left empty but must keep its place.
    std::string out = ".TH " + Upper(page.program) + " " + page.manSection + " \"\" \"" +
                      page.program + " " + std::string(version) + "\" \"" +
                      (page.manSection == "8" ? "System Administration" : "User Commands") + "\"\n";
    out += ".SH NAME\n" + Troff(page.program) + " \\- " + Troff(page.summary) + '\n';
    out += ".SH SYNOPSIS\n.nf\n";
    // A continuation line gets no program name. Filling is off between .nf and .fi, so each
    // synopsis line stays on its own line.
    for (const std::string& line : page.synopsis)
        out += (IsContinuation(line) ? std::string() : "\\fB" + Troff(page.program) + "\\fR ") +
               Troff(line) + '\n';
    out += ".fi\n.SH DESCRIPTION\n";
    AppendManText(out, page.description);
    if (!page.options.empty()) {
        out += ".SH OPTIONS\n";
        AppendManOptions(out, page.options);
    }
    if (!page.commands.empty()) {
        out += ".SH COMMANDS\n";
        for (const HelpCommand& command : page.commands) {
            out += ".SS " + Troff(command.name) + "\n.nf\n";
            for (const std::string& line : command.synopsis)
                out += (IsContinuation(line) ? std::string() : Troff(page.program) + " ") +
                       Troff(line) + '\n';
            out += ".fi\n.PP\n";
            AppendManText(out, command.summary);
            if (!command.description.empty()) {
                out += ".PP\n";
                AppendManText(out, command.description);
            }
            AppendManOptions(out, command.options);
            if (!command.examples.empty()) {
                // .RS indents the examples and .RE ends that, so the pair must stay balanced or
                // everything after it would be indented too.
                out += ".PP\nExamples:\n.RS\n.nf\n";
                for (const std::string& example : command.examples)
                    out += Troff(example) + '\n';
                out += ".fi\n.RE\n";
            }
        }
    }
    for (const HelpSection& section : page.sections) {
        out += ".SH " + Troff(section.title) + '\n';
        AppendManText(out, section.text);
    }
    return out;
}

// The pointer leads into `page` and is valid only as long as its command list is unchanged; null
// means there is no exact match.
const HelpCommand* FindHelpCommand(const HelpPage& page, std::string_view name) {
    for (const HelpCommand& command : page.commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

const HelpOption* FindHelpOption(const std::vector<HelpOption>& options, std::string_view name) {
    for (const HelpOption& option : options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// Returns an empty string when no candidate is close enough. Of equally close candidates the first
// wins, so their order matters.
std::string ClosestName(std::string_view word, const std::vector<std::string>& candidates) {
    // Optimal string alignment distance: insertions, deletions, substitutions and swaps of
    // neighbouring characters each count as one edit.
    const auto distance = [](std::string_view a, std::string_view b) {
        // d[i][j] is the number of edits that turn the first i characters of `a` into the first j
        // of `b`. Row 0 and column 0 are pure insertions and deletions.
        std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i)
            d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j)
            d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                // Two neighbours in swapped order cost one edit on top of the distance before
                // both: "ab" to "ba" is 1, where substitutions alone would give 2.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
        return d[a.size()][b.size()];
    };
    // Leading dashes do not count towards how long the word is.
    const std::size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    // One edit in a short word, up to three in a long one; never most of the word.
    const std::size_t allowed = std::min<std::size_t>(3, 1 + letters / 4);
    // For "--verbos" there are 6 letters, so 1 + 6 / 4 = 2 edits are allowed and "--verbose", one
    // edit away, is found. The limit reaches 3 at 8 letters.
    std::string best;
    std::size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t d = distance(word, candidate);
        // The distance must also be below the letter count: "-x" has one letter and so accepts
        // only an exact match, and a word of dashes alone has none and accepts nothing.
        if (d < bestDistance && d < letters) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace orvane

/*
 * Reads a command's arguments against its help entry and words the usage errors. The value text of
 * a help option decides how the arguments are walked: when it is not empty and no inline value is
 * given, the next argument is skipped as the value. Option checking and the help request share one
 * walk, while flag removal has its own because it changes the list. The help entry must therefore
 * match what the command really parses.
 */
#include "cli/usage_check.h"

#include <cctype>

namespace orvane::cli {
namespace {

// "-1" is a (bad) number for the command to refuse, not an option.
bool LooksLikeOption(const std::string& arg) {
    // A lone "-" is no option, but "--" is one. The cast is needed because isdigit is undefined
    // for negative char values.
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

// Calls `visit(name, hasInlineValue)` for each option among the arguments, skipping the value
// that follows an option taking one. Stops when `visit` returns false.
template <typename Visit>
bool ForEachOption(const HelpCommand& command, const std::vector<std::string>& args, Visit visit) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!LooksLikeOption(args[i]))
            continue;
        const std::string name = args[i].substr(0, args[i].find('='));
        // The second argument is true for the form "--name=value", where the cut-off name is
        // shorter than the argument.
        if (!visit(name, name != args[i]))
            return false;
        const HelpOption* option = FindHelpOption(command.options, name);
        if (option != nullptr && !option->value.empty() && name == args[i])
            ++i; // its value, whatever it looks like
    }
    return true;
}

} // namespace

std::string UnknownWord(const std::string& kind, const std::string& word,
                        const std::vector<std::string>& candidates, const std::string& where) {
    std::string text = "unknown " + kind + " '" + word + "'";
    if (!where.empty())
        text += " for " + where;
    // An empty result means no candidate was close enough, and the sentence ends without a
    // suggestion.
    if (const std::string closest = ClosestName(word, candidates); !closest.empty())
        text += "; did you mean '" + closest + "'?";
    return text;
}

std::string UsageLine(const std::string& problem, const std::string& command) {
    std::string line = "orvane: " + problem;
    // A problem ending in a suggestion already closes with "?", so no full stop is added.
    if (line.back() != '?')
        line += '.';
    return line + " See 'orvane " + (command.empty() ? "" : command + " ") + "--help'.";
}

bool CheckCommandOptions(const HelpCommand& command, const std::vector<std::string>& args,
                         std::string& problem, const std::vector<HelpOption>& programOptions) {
    return ForEachOption(command, args, [&](const std::string& name, bool inlineValue) {
        if (const HelpOption* option = FindHelpOption(command.options, name)) {
            // Only "--flag=x" on a valueless option fails here; a missing value passes.
            if (!inlineValue || !option->value.empty())
                return true;
            problem = name + " takes no value";
            return false;
        }
        // Looked up after the command's own options, so a name found in both belongs to the
        // command.
        if (const HelpOption* option = FindHelpOption(programOptions, name)) {
            const std::string value = option->value.empty() ? "" : " " + option->value;
            problem = name + " goes before the command: 'orvane " + name + value + " " +
                      command.name + " ...'";
            return false;
        }
        std::vector<std::string> names;
        for (const HelpOption& option : command.options)
            names.push_back(option.name);
        problem = UnknownWord("option", name, names, command.name);
        return false;
    });
}

bool TakeFlag(const HelpCommand& command, std::vector<std::string>& args, const std::string& flag) {
    bool taken = false;
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == flag) {
            // `i` stays put, since the next argument has moved into this place; repeated flags are
            // thus all removed.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            taken = true;
            continue;
        }
        const std::string name = args[i].substr(0, args[i].find('='));
        const HelpOption* option =
            LooksLikeOption(args[i]) ? FindHelpOption(command.options, name) : nullptr;
        // Two steps for "--name value", one for "--name=value" or a plain word. So a flag's text
        // standing as another option's value is kept.
        i += option != nullptr && !option->value.empty() && name == args[i] ? 2 : 1;
    }
    return taken;
}

bool AsksForHelp(const HelpCommand& command, const std::vector<std::string>& args) {
    // The visitor returns false on a help option, which stops the walk, hence the negation. In
    // "--file -h", with --file taking a value, -h is skipped and asks for nothing.
    return !ForEachOption(command, args, [](const std::string& name, bool) {
        return name != "--help" && name != "-h";
    });
}

} // namespace orvane::cli

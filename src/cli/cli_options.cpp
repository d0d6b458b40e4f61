/*
 * Splits the command line into global options and a command with its own arguments. Parsing runs
 * left to right and stops at the first word without a leading dash, leaving everything after it
 * untouched for the command's parser. TakeOptionValue is shared with those parsers and advances
 * the caller's index.
 */
#include "cli/cli_options.h"

#include <algorithm>

#include "cli/help_text.h"
#include "cli/usage_check.h"

namespace orvane::cli {

bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                     std::string& value, std::string& error) {
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        ++i;
        return true;
    }
    if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
    }
    // The next argument is taken whatever it looks like, so in "--local --json" the value is
    // "--json".
    value = args[i + 1];
    i += 2;
    return true;
}

namespace {

bool IsOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

} // namespace

std::optional<GlobalOptions> ParseGlobalOptions(const std::vector<std::string>& argv,
                                                std::string& error) {
    GlobalOptions options;
    std::size_t i = 0;
    while (i < argv.size()) {
        const std::string& arg = argv[i];
        if (arg == "--json") {
            options.json = true;
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at once, so nothing after it is checked and no command is required.
            options.help = true;
            return options;
        } else if (arg == "--version") {
            options.version = true;
            return options;
        } else if (IsOption(arg, "--local")) {
            if (!TakeOptionValue(argv, i, "--local", options.localAddress, error))
                return std::nullopt;
        } else if (IsOption(arg, "--devices")) {
            if (!TakeOptionValue(argv, i, "--devices", options.devicesFile, error))
                return std::nullopt;
        } else if (IsOption(arg, "--link-config")) {
            if (!TakeOptionValue(argv, i, "--link-config", options.linkConfig, error))
                return std::nullopt;
        } else if (arg.rfind("-", 0) == 0) {
            const std::string name = arg.substr(0, arg.find('='));
            std::vector<std::string> names;
            for (const auto& option : CliHelp().options)
                names.push_back(option.name);
            // A known name only gets this far when a value was attached to a plain switch, as in
            // "--json=1". Other names go to UnknownWord together with the list of known ones.
            if (std::find(names.begin(), names.end(), name) != names.end())
                error = name + " takes no value";
            else
                error = UnknownWord("option", name, names);
            return std::nullopt;
        } else {
            options.command = arg;
            options.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
            return options;
        }
    }
    error = "no command given";
    return std::nullopt;
}

} // namespace orvane::cli

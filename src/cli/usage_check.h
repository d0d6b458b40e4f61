#pragma once
// Usage errors of `orvane` in one line, with the closest valid word when one is close enough:
//   orvane: unknown command 'serch'; did you mean 'search'? See 'orvane --help'.

#include <string>
#include <vector>

#include "help/help_page.h"

namespace orvane::cli {

// "unknown KIND 'WORD'[ for WHERE]", followed by "; did you mean 'X'?" when a candidate is
// close enough.
std::string UnknownWord(const std::string& kind, const std::string& word,
                        const std::vector<std::string>& candidates, const std::string& where = {});

// The line printed for a usage error: "orvane: PROBLEM. See 'orvane [COMMAND] --help'.".
// `command` may be empty (the program's help).
std::string UsageLine(const std::string& problem, const std::string& command = {});

// Checks the options among a command's arguments against its help entry. False with `problem`
// set for an option the command does not take; one of `programOptions` (the options that go
// before the command) is named as such. The values of options are not checked here; the
// command does that.
bool CheckCommandOptions(const HelpCommand& command, const std::vector<std::string>& args,
                         std::string& problem, const std::vector<HelpOption>& programOptions = {});

// Removes `flag` (an option taking no value) wherever it stands among a command's arguments as
// an option, not as another option's value. True when it was there.
bool TakeFlag(const HelpCommand& command, std::vector<std::string>& args, const std::string& flag);

// True when the arguments ask for the command's help (--help or -h before any option value).
bool AsksForHelp(const HelpCommand& command, const std::vector<std::string>& args);

} // namespace orvane::cli

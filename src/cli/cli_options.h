#pragma once
// The command line of `orvane`:
//   orvane [--local ADDR] [--devices FILE] [--link-config FILE] [--json] COMMAND [ARGS...]

#include <optional>
#include <string>
#include <vector>

namespace orvane::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1; // the operation failed
inline constexpr int kExitUsage = 2;  // bad usage or settings
// An interrupted command exits with this plus the signal's number (130 SIGINT, 143 SIGTERM).
inline constexpr int kExitSignalBase = 128;

struct GlobalOptions {
    std::string localAddress; // --local; empty: chosen from the adapters
    std::string devicesFile;  // --devices; empty: the default file
    std::string linkConfig;   // --link-config
    bool json = false;
    bool help = false;
    bool version = false;
    std::string command;
    std::vector<std::string> args; // what follows the command
};

// Parses the global options up to the command word. On bad usage returns nullopt and sets
// `error` to one line (the problem, without the program's name).
std::optional<GlobalOptions> ParseGlobalOptions(const std::vector<std::string>& argv,
                                                std::string& error);

// Splits "--name=value" or "--name value" from `args` at `i`; advances `i` past what it took.
// False with `error` set when the value is missing.
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                     std::string& value, std::string& error);

} // namespace orvane::cli

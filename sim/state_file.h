#pragma once
// The simulator's state files: after start and after every change, one JSON file per terminal
// in the state folder, `<deviceId>.json`, with its network record and blocks as hex, and, once
// a client sent them, "identified" (the template of the last identify) and "rs485Test" (the
// last RS485 test configuration), and "traceMode" (whether trace mode is on). Tests read them back
// to see what a write stored. Each file is replaced whole (written beside, renamed).

#include <filesystem>
#include <string>

#include "terminal.h"

namespace orvane::sim {

class StateWriter {
public:
    explicit StateWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool Enabled() const { return !folder_.empty(); }
    // Writes the terminal's file; false (with a message on stderr) when it cannot.
    bool Write(const Terminal& terminal) const;

private:
    std::filesystem::path folder_;
};

std::string StateJson(const Terminal& terminal);

} // namespace orvane::sim

/*
 * Turns a terminal's stored state into one line of JSON and puts it in the state folder under the
 * terminal's device ID. StateJson builds the text; StateWriter::Write sends it to a temporary file
 * in the same folder and then renames that over the old one, so a reader finds the old or the new
 * content and not half of one.
 */
#include "state_file.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace orvane::sim {
namespace {

std::string HexText(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

} // namespace

std::string StateJson(const Terminal& t) {
    nlohmann::json j;
    j["deviceId"] = t.deviceId;
    j["networkRecord"] = HexText(t.record.Bytes().data(), t.record.Bytes().size());
    // Made an object explicitly, so a terminal without blocks gives {} and not null.
    nlohmann::json blocks = nlohmann::json::object();
    for (const auto& [id, data] : t.blocks)
        blocks[std::to_string(id)] = HexText(data.data(), data.size());
    j["blocks"] = blocks;
    j["traceMode"] = t.commands.traceMode;
    // What the command side was sent: an identify's template, an RS485 test configuration.
    if (!t.commands.identified.empty())
        j["identified"] = HexText(t.commands.identified.data(), t.commands.identified.size());
    if (!t.commands.rs485Test.empty())
        j["rs485Test"] = HexText(t.commands.rs485Test.data(), t.commands.rs485Test.size());
    return j.dump();
}

bool StateWriter::Write(const Terminal& terminal) const {
    if (!Enabled())
        return true;
    const auto target = folder_ / (std::to_string(terminal.deviceId) + ".json");
    auto temp = target;
    // The process ID keeps two simulators that share a folder from writing into the same temporary
    // file.
    temp += ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << StateJson(terminal) << '\n';
        // Flushing before the check brings out a failed write, such as on a full disk, while the
        // old file is still in place.
        if (!out.flush()) {
            std::fprintf(stderr, "orvane-sim: cannot write %s\n", temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::fprintf(stderr, "orvane-sim: cannot write %s\n", target.c_str());
        return false;
    }
    return true;
}

} // namespace orvane::sim

#pragma once
// A site file: the terminals a simulator plays and the address of the PC side, as JSON.
//
//   { "pc": "198.18.0.1/16",
//     "terminals": [ { "deviceId": "0x20010203", "deviceType": 1, "ip": "198.18.1.10",
//                      "mask": "255.255.0.0", ... }, ... ] }
//
// Terminal keys: deviceId (number, or text in decimal or 0x hex), deviceType, ip, host (the
// namespace it shares; default from its address), port (TCP command port, 1470), mac (default:
// vendor prefix and the low three bytes of the ID), dhcp, serverMode, serverIp, serverPort,
// gateway, mask, model, firmware, networkRecord (216 hex digits replacing the record built from
// the fields), blocks ({"<id>": "<hex>" | {"generate": size}}; default: the blocks of the
// device type's family), faults ({silentSearch, dropNth, delayMs, badChecksum, answerTwice,
// hostile: "short" | "oversized" | "wrongCommand" | "wrongSequence" | "endlessChunks" |
// "length989"}).

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "terminal.h"

namespace orvane::sim {

struct Site {
    std::string pc = "198.18.0.1/16"; // the PC side's address with prefix
    std::vector<Terminal> terminals;
};

// Parses a site file. On failure returns false with a one-line message in `error`.
bool LoadSite(const std::filesystem::path& file, const std::array<std::uint8_t, 3>& vendorPrefix,
              Site& site, std::string& error);
bool ParseSite(const std::string& text, const std::array<std::uint8_t, 3>& vendorPrefix, Site& site,
               std::string& error);

// Deterministic content of a generated block.
std::vector<std::uint8_t> GeneratedBlock(std::uint32_t deviceId, std::uint16_t blockId,
                                         std::size_t size);

} // namespace orvane::sim

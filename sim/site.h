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
// "length989", strayFrom: the address of a terminal of the same host that sends a short stray
// datagram to the peer before each sealed datagram, broadcastReplies: discovery replies go to
// 255.255.255.255 at the asker's port, silentAfterWriteMs: N (up to 600000): after answering a
// discovery write the terminal answers nothing, on UDP or TCP, for N ms}; the UDP side).
//
// A discovery write that changes a terminal's address or mask moves the terminal: once the
// reply has left, the new address replaces the old one on the host's interface (the old one
// stays while another terminal of the host has it) and both sides answer there; a changed TCP
// port moves the command side. The interface is changed only with --move-addresses (a test
// bed's host) and only to an address in the test ranges; otherwise the terminal keeps the
// record and stays where it is.
//
// The command side (TCP):
//   slaves           up to 8 RS485 slaves: terminal objects without ip, host, port or mask; a
//                    slave is reached only through its parent's command port, by its own ID,
//                    and does not answer on UDP
//   events           the event log: [{code, byte1, attendance (65535: none), time, user,
//                    device, tail (8 bytes hex, 24-byte records only)}, ...], or
//                    {"generate": N, "seed": S, "firstTime": T, "allCodes": true} (N up to
//                    4000000; times from T, default 1700000000, at most 600 s apart; codes
//                    0..63, or 0..255 with allCodes); default 20 records generated with the
//                    ID as seed; the record size (16 or 24) follows the device type
//   batchSize        records per event batch reply (default 256)
//   logCache         hex of the log cache (17/23); default the newest records within 3072 bytes
//   image            {"width": W, "height": H} of the scanned 8-bit bitmap (38); default 256 x 288
//   templates        [{user, finger, number, data (384 bytes hex)}, ...] or {"generate": N};
//                    default 3 generated
//   accessControl    the three parts of command 89, [{count, size}, {..}, {..}] for parts 1, 2,
//                    3; default counts 5, 2, 9 and the full sizes 29696, 9728, 40960
//   traceIntervalMs  pause between the trace results sent while trace mode is on (default 500);
//                    trace mode is the terminal's, kept between connections, and its results go
//                    to every open connection to the terminal's command port
//   tcpFaults        replies sent wrong on purpose: {status: N (every reply's status),
//                    badChecksum, badEndCode, strayBytes: N (before each short reply),
//                    chunk4097 (a reply with payload announces 4097 bytes), cutPayload (a reply
//                    with payload stops halfway through its payload, then silence),
//                    claimedCount: N (event count and template count claim N), emptyBatches
//                    (every event batch carries 0 records), closeAfterBytes: N, refuse (nothing
//                    listens on the command port), refuseWrites (every block write's
//                    announcement is refused), shortTrace (every trace result's head claims
//                    1000 template bytes more than the result carries), refuseCommands: [N, ...]
//                    (these commands are answered with a status other than 0, in their own
//                    reply form), trickleMs: N (every reply goes out one byte at a time, N ms
//                    apart, up to 60000; with strayBytes a slow drip before each short reply)}
// Oversized replies need no switch of their own: an image of 1024 x 1024 is larger than the
// 307200 bytes a client gives it, claimedCount below the templates sent gives a dump with more
// records than announced, and an accessControl part may be larger than its room.
// A block write (49) is taken only for a block the terminal has, at its present length.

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

#pragma once
// One simulated terminal: identity, network settings, the stored network record and
// configuration blocks, what its command side holds (event log, fingerprint data), its fault
// switches, and the state of the exchange in progress. An RS485 slave is a terminal with a
// parent: it has no address of its own and is reached through its parent's command port.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/records/network_record.h"
#include "link/udp/udp_transport.h"

namespace orvane::sim {

// Datagrams that a terminal sends on purpose malformed, to try the client's input checks.
enum class Hostile {
    None,
    Short,         // every datagram cut to 30 bytes
    Oversized,     // every datagram padded to 1400 bytes
    WrongCommand,  // replies carry another command code
    WrongSequence, // sealed datagrams carry a sequence the client never expects
    EndlessChunks, // a block read announces 65535 chunks and never stops sending
    Length989,     // discovery length 989, sealed chunkLength 989
};

struct Faults {
    bool silentSearch = false; // does not answer the search (0x1000)
    unsigned dropNth = 0;      // the N-th datagram this terminal sends is not sent (0: none)
    unsigned delayMs = 0;      // every datagram leaves this much later
    bool badChecksum = false;  // sealed datagrams carry a wrong checksum
    bool answerTwice = false;  // every datagram is sent twice
    Hostile hostile = Hostile::None;
    // When set (network order): before each sealed datagram of this terminal, a short stray
    // datagram goes to the same peer from this address (a terminal of the same host).
    std::uint32_t strayFrom = 0;
    // Discovery replies go to the limited broadcast at the asker's port, as a terminal does
    // that cannot reach the asker's subnet.
    bool broadcastReplies = false;
    // After answering a discovery write (0x1002) the terminal answers nothing, on UDP or TCP,
    // for this many milliseconds (0: it goes on answering).
    unsigned silentAfterWriteMs = 0;
};

// Replies that a terminal's command side (TCP) sends on purpose wrong, to try the client's checks.
struct TcpFaults {
    std::optional<std::uint16_t> status; // every reply carries this status instead of 0
    bool badChecksum = false;            // every reply frame's checksum is one too high
    bool badEndCode = false;             // every reply frame ends in ">>}]"
    std::size_t strayBytes = 0;          // bytes sent before every short reply
    bool chunk4097 = false;  // the first chunk of a reply with payload announces 4097 bytes
    bool cutPayload = false; // a reply with payload stops halfway through its first chunk's
                             // payload, and the terminal sends nothing more on the connection
    // The event count (20) and the template count (43) claim this many, whatever is sent.
    std::optional<std::uint32_t> claimedCount;
    bool emptyBatches = false;         // every event batch (18/24) carries 0 records
    std::uint64_t closeAfterBytes = 0; // the connection is closed after this many bytes (0: never)
    bool refuse = false;               // nothing listens on the command port
    bool refuseWrites = false;         // every block write announcement (49) is refused
    bool shortTrace =
        false; // every trace result's head claims 1000 template bytes more than it has
    // Commands answered with a status other than 0 (a block read with no block, a status check
    // or batch refused), each in its own reply form.
    std::set<std::uint16_t> refuseCommands;
    // Replies go out one byte at a time, this many milliseconds apart (0: at once).
    unsigned trickleMs = 0;
};

// One part of the access-control configuration (command 89).
struct AccessControlPart {
    std::uint32_t count = 0; // entries, sent as the reply's value
    std::size_t size = 0;    // payload bytes
};

// How a log is generated: the first record's time is `firstTime` plus less than a day (later
// ones follow at most 600 s apart), and the event codes are drawn from 0..63, or from every
// code with `allCodes`.
struct EventGeneration {
    std::uint32_t firstTime = 1700000000; // 2023-11-14
    bool allCodes = false;
};

// What the command side holds and answers with. Bulky data is made when first asked for, so a
// site of hundreds of terminals starts at once.
struct CommandData {
    // Event log: either given (`events` filled at load) or generated from count and seed.
    std::vector<std::uint8_t> events; // whole records of the terminal's record size
    bool eventsReady = false;
    std::uint32_t generateEvents = 0;
    std::uint64_t eventSeed = 0;
    EventGeneration eventGeneration;
    std::size_t batchSize = 256; // records per event batch reply
    // Log cache (17/23): given, else the newest records of the event log that fit 3072 bytes.
    std::optional<std::vector<std::uint8_t>> logCache;
    // Fingerprint image (38): an 8-bit greyscale bitmap of this size.
    unsigned imageWidth = 256;
    unsigned imageHeight = 288;
    // Stored templates (43): 396-byte records, given or generated.
    std::vector<std::uint8_t> templates;
    std::array<AccessControlPart, 3> accessControl; // parts 1, 2, 3
    unsigned traceIntervalMs = 500;                 // between trace results while trace mode is on
    bool traceMode = false; // trace mode (44): the terminal's own, kept between connections

    // What clients sent, kept for the state file.
    std::vector<std::uint8_t> identified; // the template of the last identify (46)
    std::vector<std::uint8_t> rs485Test;  // the last RS485 test configuration (0x600)
};

// The sealed block exchange in progress with one client. The terminal numbers its datagrams
// with the same counter as the client: each datagram of the exchange, either way, is the next.
struct SealedSession {
    enum class Kind { None, ReadReply, WriteData };
    Kind kind = Kind::None;
    Ipv4Endpoint peer;
    std::uint16_t command = 0;
    std::uint16_t blockId = 0;
    std::uint16_t counter = 0;        // the exchange's counter: the next datagram's sequence
    std::uint16_t expectSequence = 0; // of the client's next datagram (acknowledgement or chunk)
    // ReadReply: the block being sent and the next chunk to send.
    std::vector<std::uint8_t> data;
    std::uint32_t nextChunk = 0;
    std::uint32_t chunkCount = 0;
    // WriteData: the announced length and what arrived so far.
    std::uint32_t announcedLength = 0;
    std::uint32_t chunksReceived = 0;
    std::uint32_t expectChunks = 0;
    std::vector<std::uint8_t> received;
};

struct Terminal {
    // Identity.
    std::uint32_t deviceId = 0;
    std::uint32_t parentId = 0; // an RS485 slave's parent; 0 for a terminal on the network
    std::uint16_t deviceType = 1;
    std::string model;
    std::string firmware;
    std::array<std::uint8_t, 6> mac{};

    // Where it lives: its address (network order) and the host (namespace) it shares.
    std::uint32_t ip = 0;
    std::string host;
    int prefixLength = 16; // of the address on the host's interface, from the mask

    // Settings and stored data. The search reply is built from the current record.
    NetworkRecord108 record;
    std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;

    Faults faults;
    TcpFaults tcpFaults;
    CommandData commands;

    // Run-time state of the UDP side.
    unsigned datagramsSent = 0; // counted for dropNth
    // Until then the terminal answers nothing (the silentAfterWriteMs fault).
    std::chrono::steady_clock::time_point silentUntil{};
    SealedSession session;
    // The command side listens on `commandPort` of its address (a slave: its parent's).
    std::uint16_t commandPort = 1470;

    bool Silent() const { return std::chrono::steady_clock::now() < silentUntil; }
};

} // namespace orvane::sim

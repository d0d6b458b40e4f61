#pragma once
// One simulated terminal: identity, network settings, the stored network record and
// configuration blocks, its fault switches, and the state of the exchange in progress.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "link/network_record.h"
#include "link/udp_transport.h"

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

    // Run-time state of the UDP side.
    unsigned datagramsSent = 0; // counted for dropNth
    SealedSession session;

    // The TCP command side (command port listener, event log, templates) is added beside this:
    // `record.TcpPort()` is the port it listens on.
};

} // namespace orvane::sim

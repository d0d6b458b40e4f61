#pragma once
// UDP transport to the terminals on port 51210: the shared socket set-up and the sealed UDP
// exchange (configuration blocks 0x4A2/0x4A3), whose messages are cut into chunks of at most
// 928 payload bytes, each sent as one 982-byte datagram and acknowledged before the next.
//
// Sequence numbering: one counter per exchange, starting at 0. Every sealed datagram of the
// exchange, in either direction, carries the counter's current value and advances it, so
// requests, data chunks, replies and acknowledgements are numbered 0, 1, 2, ... in the order in
// which they occur. A two-chunk block write reads: 0 announcement, 1 terminal's reply, 2 first
// chunk, 3 its acknowledgement, 4 second chunk, 5 its acknowledgement, 6 terminal's reply.
//
// Windows are whole seconds of the socket's Clock (monotonic). Every datagram from the
// network is checked before use; nothing is read or written past a buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <sys/types.h>

#include "core/result_codes.h"
#include "link/udp/udp_socket.h"

namespace orvane {

inline constexpr std::size_t kSealedDatagramSize = 982;
inline constexpr std::size_t kSealedChunkPayload = 928;

inline constexpr std::uint16_t kCmdReadBlockUdp = 0x4A2;
inline constexpr std::uint16_t kCmdWriteBlockUdp = 0x4A3;

// The terminal address for which the block operations broadcast the request and the
// acknowledgements (a terminal that has not taken an address yet).
inline constexpr std::string_view kBroadcastTerminalAddress = "169.254.10.1";

// The sequence counter of one sealed exchange.
class SequenceCounter {
public:
    // The value the next datagram carries (low 16 bits of the counter).
    std::uint16_t Current() const { return static_cast<std::uint16_t>(value_); }
    void Advance() { ++value_; }
    // Current(), then Advance().
    std::uint16_t Take() { return static_cast<std::uint16_t>(value_++); }
    std::uint32_t Value() const { return value_; }
    void Reset() { value_ = 0; }

private:
    std::uint32_t value_ = 0;
};

// Sends one message of sealed frames under the UDP key to `destination` (network order;
// 255.255.255.255 broadcasts): 928-byte chunks, each acknowledged by the peer before the next
// (a message with no payload is one datagram and waits for no acknowledgement). Returns 0,
// kErrUdpSend, kErrUdpSendShort, kErrUdpNoAck or kErrNoBuffer.
[[nodiscard]] int SendSealedUdp(UdpSocket& socket, std::uint32_t destination,
                                std::uint32_t deviceId, std::uint16_t command, std::uint16_t param,
                                std::uint32_t value, std::span<const std::uint8_t> data,
                                SequenceCounter& sequence);

// What a received sealed message reported besides its payload.
struct SealedReply {
    Ipv4Endpoint sender;        // the sender of the last accepted chunk
    std::uint32_t deviceId = 0; // of the first accepted chunk
    std::size_t length = 0;     // payload bytes placed in the destination
    std::uint32_t value = 0;
    std::uint32_t extra = 0;
};

// Receives one reply message for `command` into `destination`, acknowledging every chunk that
// carries payload to its sender. `expectedDeviceId` 0 accepts any terminal; `expectedSender`
// (network order) 0 accepts any source address, otherwise datagrams from elsewhere are ignored.
// One window of 2 whole seconds from entry bounds the waits; when it ends with nothing usable
// the result is kErrUdpNoReply, or kErrBadFrame if chunks with a stale sequence came. A reply
// that would not fit `destination` gives kErrBadFrame. Returns 0, kErrUdpNoReply, kErrBadFrame,
// kErrChecksum or kErrNoBuffer.
[[nodiscard]] int ReceiveSealedUdp(UdpSocket& socket, std::uint32_t expectedDeviceId,
                                   SequenceCounter& sequence, std::uint16_t command,
                                   std::span<std::uint8_t> destination, SealedReply& reply,
                                   std::uint32_t expectedSender = 0);

// As ReceiveSealedUdp, for a terminal reached by broadcast: the deviceId must match exactly, a
// sequence that never matches gives kErrUdpNoReply, acknowledgements are broadcast, and the
// window restarts after every acknowledgement.
[[nodiscard]] int ReceiveSealedUdpBroadcast(UdpSocket& socket, std::uint32_t expectedDeviceId,
                                            SequenceCounter& sequence, std::uint16_t command,
                                            std::span<std::uint8_t> destination,
                                            SealedReply& reply);

// Reads configuration block `blockId` over UDP (command 0x4A2) into `destination`; on success
// `lengthRead` is the block's length. A terminal at 169.254.10.1 is reached by broadcast.
// One attempt; a request that cannot be sent pauses 5 seconds before returning.
[[nodiscard]] int ReadBlockUdp(UdpSocket& socket, std::uint32_t terminal, std::uint32_t deviceId,
                               std::uint16_t blockId, std::span<std::uint8_t> destination,
                               std::size_t& lengthRead);

// Writes configuration block `blockId` over UDP (command 0x4A3): an announcement carrying the
// length, then the data, each answered by a reply without payload. One attempt; any failure
// pauses 5 seconds before returning.
[[nodiscard]] int WriteBlockUdp(UdpSocket& socket, std::uint32_t terminal, std::uint32_t deviceId,
                                std::uint16_t blockId, std::span<const std::uint8_t> data);

} // namespace orvane

#pragma once
// One sealed frame in a 982-byte UDP datagram: header, encrypted payload padded to whole
// blocks, trailer, then zeros. Shared by the transport and the terminal simulator so both
// sides build and check datagrams the same way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/frame/frame.h"
#include "link/udp/udp_transport.h"

namespace orvane {

using SealedDatagram = std::array<std::uint8_t, kSealedDatagramSize>;

// Seals `fields` and `payload` (at most 928 bytes; fields.chunkLength is set to its size)
// under the UDP key into `out`, zeroing the rest of the datagram.
void BuildSealedDatagram(const FrameHeader& fields, std::span<const std::uint8_t> payload,
                         SealedDatagram& out);

// Checks the start code and opens the header in place (bytes 16..31 are decrypted when flags
// bit 0 is set). False when the datagram is shorter than a header or the start code differs.
bool OpenSealedHeader(std::span<std::uint8_t> datagram, FrameHeader& header);

// After OpenSealedHeader: decrypts the chunk's padded payload into `payload` and checks the end
// code and the checksum. A chunk whose padded payload and trailer do not fit in the datagram
// has no end code. Returns 0, kErrBadFrame or kErrChecksum.
[[nodiscard]] int OpenSealedPayload(std::span<const std::uint8_t> datagram,
                                    const FrameHeader& header,
                                    std::span<std::uint8_t, kSealedChunkPayload> payload);

} // namespace orvane

/*
 * Builds and opens single encrypted datagrams under the UDP link key. A receiver opens the header
 * first, in the datagram's own bytes, then passes the same datagram and the resulting header to
 * the payload step, which relies on both.
 */
#include "link/udp/sealed_datagram.h"

#include <algorithm>
#include <stdexcept>

#include "core/bytes.h"

namespace orvane {

void BuildSealedDatagram(const FrameHeader& fields, std::span<const std::uint8_t> payload,
                         SealedDatagram& out) {
    if (payload.size() > kSealedChunkPayload)
        throw std::length_error("BuildSealedDatagram: chunk over 928 bytes");
    out.fill(0);
    SealFrame(fields, payload, EnsureLinkKeys().udp, out);
}

bool OpenSealedHeader(std::span<std::uint8_t> datagram, FrameHeader& header) {
    if (datagram.size() < kFrameHeaderSize || !HasStartCode(datagram))
        return false;
    header = OpenHeader(datagram.first<kFrameHeaderSize>(), EnsureLinkKeys().udp);
    return true;
}

int OpenSealedPayload(std::span<const std::uint8_t> datagram, const FrameHeader& header,
                      std::span<std::uint8_t, kSealedChunkPayload> payload) {
    // This bound precedes any use of the length, which comes from the datagram and sets how much
    // is decrypted into the fixed 928-byte span.
    if (header.chunkLength > kSealedChunkPayload)
        return kErrBadFrame;
    const std::size_t padded = PaddedLength(header.chunkLength);
    const std::size_t trailerAt = kFrameHeaderSize + padded;
    if (datagram.size() < trailerAt + kFrameTrailerSize)
        return kErrBadFrame;
    DecryptBlocks(EnsureLinkKeys().udp, datagram.subspan(kFrameHeaderSize, padded),
                  payload.first(padded));
    const auto trailer =
        FrameTrailer::Decode(datagram.subspan(trailerAt).first<kFrameTrailerSize>());
    if (!trailer.HasEndCode())
        return kErrBadFrame;
    const auto plain = payload.first(header.chunkLength);
    // The sum covers the header as opened in place and the plain bytes without padding. `payload`
    // is already written by now, so its contents count only when 0 is returned.
    if (trailer.checksum != FrameChecksum(datagram.first<kFrameHeaderSize>(), plain))
        return kErrChecksum;
    return kLinkOk;
}

} // namespace orvane

#pragma once
// The two link keys and the AES-256-CBC operations that seal and open frames.
//
// Each key is derived from a 32-byte pass phrase buffer (31 characters and the NUL): SHA-256
// over the pass phrase followed by the 32-byte key filler gives the AES-256 key, and the
// vector is the first 16 digest bytes XOR the first 16 pass phrase bytes. Every encryption or
// decryption starts afresh from that vector; nothing chains from one call to the next.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/frame/link_settings.h"

namespace orvane {

struct LinkKey {
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 16> iv{};
};

struct LinkKeys {
    LinkKey udp; // from the UDP pass phrase: every sealed UDP frame
    LinkKey tcp; // from the TCP pass phrase: every sealed TCP frame
};

// Derives one key from a pass phrase buffer and the filler.
LinkKey DeriveLinkKey(const std::array<std::uint8_t, 32>& passphrase,
                      const std::array<std::uint8_t, 32>& filler);

// Both keys, derived exactly once per process from the current link settings (UDP first,
// then TCP). Safe when several threads reach it together.
const LinkKeys& EnsureLinkKeys();

// Payload length rounded up to whole 16-byte blocks (0 stays 0).
constexpr std::size_t PaddedLength(std::size_t length) {
    return (length + 15) / 16 * 16;
}

// CBC-encrypts `plain`, zero-filling the last partial block; `out` must hold
// PaddedLength(plain.size()) bytes. Returns the padded length (0 writes nothing).
std::size_t EncryptPayload(const LinkKey& key, std::span<const std::uint8_t> plain,
                           std::span<std::uint8_t> out);

// CBC-decrypts whole 16-byte blocks; `in.size()` must be a multiple of 16 and `out` as large.
// `in` and `out` may be the same bytes.
void DecryptBlocks(const LinkKey& key, std::span<const std::uint8_t> in,
                   std::span<std::uint8_t> out);

} // namespace orvane

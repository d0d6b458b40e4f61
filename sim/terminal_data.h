#pragma once
// What a simulated terminal's command side answers with when the site file does not give it
// byte for byte: event logs from a count and a seed, fingerprint bitmaps, stored templates,
// trace results and the access-control parts. Everything is deterministic, so a test can ask
// twice and compare.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal.h"

namespace orvane::sim {

// The size of the terminal's event records (16 or 24 bytes, from its device type).
std::size_t EventRecordSizeOf(const Terminal& t);

// `count` event records of `recordSize` bytes with rising times, produced by `deviceId`.
std::vector<std::uint8_t> GeneratedEvents(std::uint32_t deviceId, std::size_t recordSize,
                                          std::uint32_t count, std::uint64_t seed,
                                          const EventGeneration& how = {});

// The terminal's event log, generated on first use when the site file asked for that.
const std::vector<std::uint8_t>& EventLogOf(Terminal& t);

// The log cache: as given, else the newest whole records of the event log within 3072 bytes.
std::vector<std::uint8_t> LogCacheOf(Terminal& t);

// An uncompressed 8-bit greyscale bitmap file (palette of 256 greys, rows bottom-up, each
// padded to 4 bytes) showing a ridge pattern.
std::vector<std::uint8_t> FingerprintBitmap(unsigned width, unsigned height, std::uint32_t seed);

// `count` template records of 396 bytes, for users 1, 2, ... with fingers 0..9.
std::vector<std::uint8_t> GeneratedTemplates(std::uint32_t deviceId, std::uint32_t count);

// The `n`-th trace result (from 1) of a terminal: n % 4 match entries, a 384-byte template and
// a small bitmap.
std::vector<std::uint8_t> TraceResultBytes(std::uint32_t deviceId, std::uint32_t n);

// The payload of access-control part `part` (1..3), `size` bytes of a pattern of its own.
std::vector<std::uint8_t> AccessControlBytes(std::uint32_t deviceId, unsigned part,
                                             std::size_t size);

} // namespace orvane::sim

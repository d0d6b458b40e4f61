#include "terminal_data.h"

#include <algorithm>
#include <cmath>

#include "core/bytes.h"
#include "link/records/device_family.h"
#include "link/records/diagnostic_records.h"
#include "link/records/event_record.h"

namespace orvane::sim {
namespace {

// 14 + 40 + 1024 = 1078 bytes, which is also the offset of the first pixel; the palette starts at
// 54.
constexpr std::size_t kBitmapHeaderSize = 14 + 40 + 256 * 4;
constexpr unsigned kTraceImageWidth = 64;
constexpr unsigned kTraceImageHeight = 80;

// A small, fast generator whose sequence is the same on every platform.
struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // `n` must not be 0. Each call uses up one step of the sequence, so adding, dropping or
    // reordering draws changes all data generated after that point.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
};

} // namespace

std::size_t EventRecordSizeOf(const Terminal& t) {
    return EventRecordSize(t.deviceType);
}

std::vector<std::uint8_t> GeneratedEvents(std::uint32_t deviceId, std::size_t recordSize,
                                          std::uint32_t count, std::uint64_t seed,
                                          const EventGeneration& how) {
    SplitMix64 rng{seed};
    std::vector<std::uint8_t> out(std::size_t{count} * recordSize);
    std::uint32_t time = how.firstTime + rng.Below(86400);
    for (std::uint32_t i = 0; i < count; ++i) {
        EventLogRecord r;
        r.eventCode = static_cast<std::uint8_t>(rng.Below(how.allCodes ? 256 : 64));
        r.byte1 = static_cast<std::uint8_t>(rng.Below(256));
        // The second draw happens only when the first gives 0, so records use differing numbers of
        // draws.
        r.attendanceCode =
            rng.Below(4) == 0 ? static_cast<std::uint16_t>(rng.Below(6)) : r.kNoAttendanceCode;
        // At least one second is added per record, so no two neighbours share a time.
        time += 1 + rng.Below(600);
        r.time = time;
        r.userId = 1 + rng.Below(9999);
        r.deviceId = rng.Below(8) == 0 ? 0 : deviceId;
        for (auto& b : r.tail)
            b = static_cast<std::uint8_t>(rng.Below(256));
        r.Encode(std::span(out).subspan(std::size_t{i} * recordSize, recordSize));
    }
    return out;
}

const std::vector<std::uint8_t>& EventLogOf(Terminal& t) {
    CommandData& c = t.commands;
    // The flag decides, not emptiness: a log given or generated with no records counts as ready
    // too.
    if (!c.eventsReady) {
        c.events = GeneratedEvents(t.deviceId, EventRecordSizeOf(t), c.generateEvents, c.eventSeed,
                                   c.eventGeneration);
        c.eventsReady = true;
    }
    return c.events;
}

std::vector<std::uint8_t> LogCacheOf(Terminal& t) {
    if (t.commands.logCache)
        return *t.commands.logCache;
    const auto& log = EventLogOf(t);
    const std::size_t size = EventRecordSizeOf(t);
    // Rounds the limit down to whole records, so the cut from the end falls on a record boundary:
    // 3072 bytes hold 192 records of 16 or 128 of 24. A shorter log is kept whole.
    const std::size_t keep = std::min(log.size(), kLogCacheMax / size * size);
    return {log.end() - static_cast<std::ptrdiff_t>(keep), log.end()};
}

std::vector<std::uint8_t> FingerprintBitmap(unsigned width, unsigned height, std::uint32_t seed) {
    // Rounds up to a multiple of 4: width 65 gives 68, width 64 stays 64. The padding keeps the
    // zeros the buffer is filled with.
    const std::size_t stride = (std::size_t{width} + 3) / 4 * 4;
    const std::size_t pixels = stride * height;
    std::vector<std::uint8_t> out(kBitmapHeaderSize + pixels, 0);
    std::uint8_t* p = out.data();
    // File header.
    p[0] = 'B';
    p[1] = 'M';
    StoreLe32(p + 2, static_cast<std::uint32_t>(out.size()));
    StoreLe32(p + 10, static_cast<std::uint32_t>(kBitmapHeaderSize));
    // Information header.
    StoreLe32(p + 14, 40);
    StoreLe32(p + 18, width);
    StoreLe32(p + 22, height);
    StoreLe16(p + 26, 1); // planes
    StoreLe16(p + 28, 8); // bits per pixel
    StoreLe32(p + 30, 0); // no compression
    StoreLe32(p + 34, static_cast<std::uint32_t>(pixels));
    StoreLe32(p + 38, 19685); // 500 dots per inch
    StoreLe32(p + 42, 19685);
    StoreLe32(p + 46, 256);
    for (unsigned i = 0; i < 256; ++i) {
        std::uint8_t* entry = p + 54 + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
    }
    // Ridges: rings around a centre that the seed moves a little.
    const double cx = width / 2.0 + static_cast<double>(seed % 17) - 8;
    const double cy = height / 2.0 + static_cast<double>(seed / 17 % 17) - 8;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, (y - cy) * 0.8);
            // Stays within 18 to 238, so the cast to a byte needs no clamping.
            const double v = 128 + 110 * std::sin(d / 2.5);
            p[kBitmapHeaderSize + y * stride + x] = static_cast<std::uint8_t>(v);
        }
    }
    return out;
}

std::vector<std::uint8_t> GeneratedTemplates(std::uint32_t deviceId, std::uint32_t count) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{count} * TemplateRecord::kSize);
    SplitMix64 rng{deviceId};
    for (std::uint32_t i = 0; i < count; ++i) {
        TemplateRecord r;
        // Two consecutive records share a user: i = 4 and 5 both give user 3, with fingers 4 and 5
        // and template numbers 0 and 1.
        r.userId = 1 + i / 2;
        r.fingerNumber = static_cast<std::uint16_t>(i % 10);
        r.templateNumber = static_cast<std::uint8_t>(i % 2);
        for (auto& b : r.data)
            b = static_cast<std::uint8_t>(rng.Next());
        const auto bytes = r.Encode();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<std::uint8_t> TraceResultBytes(std::uint32_t deviceId, std::uint32_t n) {
    // The ID fills the upper half and `n` the lower, so each pair has its own seed and any result
    // can be made without the ones before it.
    SplitMix64 rng{std::uint64_t{deviceId} << 32 | n};
    TraceResult r;
    r.startTimeMs = 1000 * n;
    r.endTimeMs = r.startTimeMs + 100 + rng.Below(400);
    // For n = 4 there are no entries and the result is -1; for n = 5 there is one entry and a
    // result from 1 to 500, drawn independently of that entry.
    const std::uint32_t matches = n % 4;
    r.matchResult = matches == 0 ? -1 : static_cast<std::int32_t>(1 + rng.Below(500));
    r.templateData.resize(kTemplateDataSize);
    for (auto& b : r.templateData)
        b = static_cast<std::uint8_t>(rng.Next());
    // The braces fix the order of the three draws from left to right; ordinary call arguments
    // would leave it to the compiler.
    for (std::uint32_t i = 0; i < matches; ++i)
        r.matches.push_back({1 + rng.Below(500), rng.Below(10), rng.Below(1000)});
    r.bitmap = FingerprintBitmap(kTraceImageWidth, kTraceImageHeight, deviceId + n);
    return r.Encode();
}

std::vector<std::uint8_t> AccessControlBytes(std::uint32_t deviceId, unsigned part,
                                             std::size_t size) {
    std::vector<std::uint8_t> out(size);
    // The sum is cut to its low byte. i * 7 repeats every 256 bytes, and i >> 9 adds one every
    // 512: for device 10, part 1, byte 0 is 74 and byte 512 is 75.
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(part * 0x40 + i * 7 + (i >> 9) + deviceId);
    return out;
}

} // namespace orvane::sim

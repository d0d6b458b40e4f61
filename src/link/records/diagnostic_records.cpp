/*
 * Converts the fingerprint, access-control and RS485 test records between their little-endian byte
 * layout and structs. The fixed-size records take a span whose length is part of its type, so they
 * need no length check; a trace result has a variable length and is checked against its own head
 * before its body is read. Each Encode mirrors its Decode, so an offset changed in one must change
 * in the other.
 */
#include "link/records/diagnostic_records.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/result_codes.h"

namespace orvane {

TemplateRecord TemplateRecord::Decode(std::span<const std::uint8_t, kSize> bytes) {
    const std::uint8_t* p = bytes.data();
    TemplateRecord r;
    r.userId = LoadLe32(p);
    r.fingerNumber = LoadLe16(p + 4);
    // The uninterpreted bytes are carried along so that Encode reproduces the record exactly.
    std::copy_n(p + 6, r.bytes6.size(), r.bytes6.begin());
    r.templateNumber = p[8];
    std::copy_n(p + 9, r.bytes9.size(), r.bytes9.begin());
    // 12 bytes of fields plus 384 of data make up the 396 of kSize.
    std::copy_n(p + 12, r.data.size(), r.data.begin());
    return r;
}

std::array<std::uint8_t, TemplateRecord::kSize> TemplateRecord::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::uint8_t* p = out.data();
    StoreLe32(p, userId);
    StoreLe16(p + 4, fingerNumber);
    std::copy(bytes6.begin(), bytes6.end(), p + 6);
    p[8] = templateNumber;
    std::copy(bytes9.begin(), bytes9.end(), p + 9);
    std::copy(data.begin(), data.end(), p + 12);
    return out;
}

int TraceResult::Decode(std::span<const std::uint8_t> bytes, TraceResult& out) {
    // The lengths sit inside the head, so the whole head must be present before any of them is
    // loaded.
    if (bytes.size() < kHeadSize)
        return kErrTcpTimeout;
    const std::uint8_t* p = bytes.data();
    const std::uint64_t matchCount = LoadLe32(p + 4);
    const std::uint64_t bitmapLength = LoadLe32(p + 20);
    const std::uint64_t templateLength = LoadLe32(p + 24);
    // 64-bit arithmetic: the three 32-bit lengths cannot overflow it.
    const std::uint64_t need =
        kHeadSize + templateLength + matchCount * kMatchEntrySize + bitmapLength;
    // With a 384-byte template, 2 matches and a 100-byte bitmap, need is 36 + 384 + 24 + 100 =
    // 544, so 543 bytes are refused before anything is allocated. Bytes beyond need are ignored.
    if (need > bytes.size())
        return kErrTcpTimeout;

    // Filled locally and moved to `out` at the end, so a refused result leaves the caller's object
    // as it was.
    TraceResult r;
    r.startTimeMs = LoadLe32(p);
    r.matchResult = static_cast<std::int32_t>(LoadLe32(p + 8));
    r.endTimeMs = LoadLe32(p + 12);
    r.word16 = LoadLe32(p + 16);
    std::copy_n(p + 28, r.bytes28.size(), r.bytes28.begin());
    // q walks the body in its fixed order: template, match entries, bitmap. In the example above
    // the entries start at 36 + 384 = 420 and the bitmap at 420 + 24 = 444.
    const std::uint8_t* q = p + kHeadSize;
    r.templateData.assign(q, q + templateLength);
    q += templateLength;
    r.matches.resize(matchCount);
    for (auto& entry : r.matches) {
        entry = {LoadLe32(q), LoadLe32(q + 4), LoadLe32(q + 8)};
        q += kMatchEntrySize;
    }
    r.bitmap.assign(q, q + bitmapLength);
    out = std::move(r);
    return kLinkOk;
}

std::vector<std::uint8_t> TraceResult::Encode() const {
    std::vector<std::uint8_t> out(kHeadSize + templateData.size() +
                                  matches.size() * kMatchEntrySize + bitmap.size());
    std::uint8_t* p = out.data();
    StoreLe32(p, startTimeMs);
    // The count and the two lengths are taken from the vectors themselves, so the head agrees with
    // the body written after it.
    StoreLe32(p + 4, static_cast<std::uint32_t>(matches.size()));
    StoreLe32(p + 8, static_cast<std::uint32_t>(matchResult));
    StoreLe32(p + 12, endTimeMs);
    StoreLe32(p + 16, word16);
    StoreLe32(p + 20, static_cast<std::uint32_t>(bitmap.size()));
    StoreLe32(p + 24, static_cast<std::uint32_t>(templateData.size()));
    std::copy(bytes28.begin(), bytes28.end(), p + 28);
    std::uint8_t* q = std::copy(templateData.begin(), templateData.end(), p + kHeadSize);
    for (const auto& entry : matches) {
        for (std::uint32_t v : entry) {
            StoreLe32(q, v);
            q += 4;
        }
    }
    std::copy(bitmap.begin(), bitmap.end(), q);
    return out;
}

AccessControlSet AccessControlSet::Decode(std::span<const std::uint8_t, kSize> bytes) {
    AccessControlSet s;
    for (std::size_t i = 0; i < kParts; ++i) {
        // Each offset is the previous one plus a 4-byte count and that part's bytes: 0 + 4 + 29696
        // = 29700, then 29700 + 4 + 9728 = 39432. The last part ends at 39432 + 4 + 40960 = 80396,
        // which is kSize.
        const std::uint8_t* p = bytes.data() + kCountOffset[i];
        s.counts[i] = LoadLe32(p);
        // Writes into vectors that the default member initializer has already sized; nothing is
        // resized here.
        std::copy_n(p + 4, kPartSize[i], s.parts[i].begin());
    }
    return s;
}

std::vector<std::uint8_t> AccessControlSet::Encode() const {
    std::vector<std::uint8_t> out(kSize, 0);
    for (std::size_t i = 0; i < kParts; ++i) {
        std::uint8_t* p = out.data() + kCountOffset[i];
        StoreLe32(p, counts[i]);
        // The vectors are public and may have been resized: a short part leaves zeros behind it,
        // and a long one is cut so that it cannot run into the next part's count.
        std::copy_n(parts[i].begin(), std::min(parts[i].size(), kPartSize[i]), p + 4);
    }
    return out;
}

Rs485TestRecord Rs485TestRecord::Decode(std::span<const std::uint8_t, kSize> bytes) {
    const std::uint8_t* p = bytes.data();
    // Bytes 8 to 19 and 28 to 63 are not kept, so Encode writes them as zero whatever was read.
    Rs485TestRecord r;
    r.baudRate = LoadLe32(p);
    r.word4 = LoadLe32(p + 4);
    r.word20 = LoadLe32(p + 20);
    r.addressValue = LoadLe32(p + 24);
    return r;
}

std::array<std::uint8_t, Rs485TestRecord::kSize> Rs485TestRecord::Encode() const {
    std::array<std::uint8_t, kSize> out{};
    StoreLe32(out.data(), baudRate);
    StoreLe32(out.data() + 4, word4);
    StoreLe32(out.data() + 20, word20);
    StoreLe32(out.data() + 24, addressValue);
    return out;
}

} // namespace orvane

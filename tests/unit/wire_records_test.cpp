// Wire records against bytes laid out by hand at their documented offsets. Configuration
// blocks must give back every byte they do not interpret exactly as it came.

#include <gtest/gtest.h>

#include <cstring>

#include <arpa/inet.h>

#include "core/result_codes.h"
#include "link/records/config_blocks.h"
#include "link/records/device_family.h"
#include "link/records/diagnostic_records.h"
#include "link/records/event_record.h"
#include "support/wire_frames.h"

namespace orvane {
namespace {

using test::Bytes;
using test::Get32;
using test::Put16;
using test::Put32;

// Bytes that are not all zero, so that a field written at a wrong offset shows.
Bytes Noise(std::size_t n) {
    Bytes b(n);
    // 31 is odd, so the low byte of i * 31 runs through 256 different values before it repeats,
    // and neighbouring bytes differ: byte 0 is 0x5A, byte 1 is 0x5A ^ 0x1F = 0x45. The pattern is
    // the same on each call.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(0x5A ^ (i * 31));
    return b;
}

// Clears the whole field before copying, so no noise follows the text. The text must be shorter
// than the field, or no terminating NUL remains and the copy can run into the next field.
void PutText(Bytes& b, std::size_t at, std::size_t field, const char* text) {
    std::memset(b.data() + at, 0, field);
    std::memcpy(b.data() + at, text, std::strlen(text));
}

// A view, not a copy: the bytes must outlive the span and number at least N, which nothing here
// checks.
template <std::size_t N> std::span<const std::uint8_t, N> Fixed(const Bytes& b) {
    return std::span<const std::uint8_t, N>(b.data(), N);
}

// The bytes that differ between two blocks of the same size.
std::vector<std::size_t> Changed(const Bytes& a, const Bytes& b) {
    std::vector<std::size_t> at;
    // Both blocks are indexed by the size of the first, so the second must be at least as long.
    // The positions come out in ascending order.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            at.push_back(i);
    return at;
}

TEST(WireRecordsTest, NetworkBlock16FieldsAndUntouchedBytes) {
    // Whatever the lines below leave unset stays noise and stands for the bytes the block does not
    // interpret.
    Bytes b = Noise(204);
    b[4] = 1;
    Put32(b, 8, 5005);
    PutText(b, 44, 32, "198.18.0.1");
    PutText(b, 76, 32, "255.255.254.0");
    std::memset(b.data() + 108, '7', 32); // filled to the last byte, no NUL
    b[144] = 1;
    Put32(b, 148, 7000);
    b[152] = 0;

    NetworkBlock16 block = NetworkBlock16::Decode(Fixed<204>(b));
    EXPECT_EQ(block.dhcp, 1);
    EXPECT_EQ(block.tcpPort, 5005u);
    EXPECT_EQ(block.gateway, "198.18.0.1");
    EXPECT_EQ(block.subnetMask, "255.255.254.0");
    EXPECT_EQ(block.serverAddress, std::string(32, '7')); // read only up to the field's end
    EXPECT_EQ(block.serverMode, 1);
    EXPECT_EQ(block.serverPort, 7000u);
    EXPECT_EQ(block.timeSync, 0);

    // Encoding without a change must return the noise as well, and the 32-character server address
    // without a NUL added.
    const auto same = block.Encode();
    EXPECT_EQ(Bytes(same.begin(), same.end()), b);

    block.dhcp = 0;
    // Four different byte values, so that a swapped byte order or a short write shows.
    block.tcpPort = 0x01020304;
    block.gateway = "198.19.1.1";
    block.timeSync = 1;
    const auto changed = block.Encode();
    const Bytes out(changed.begin(), changed.end());
    // Only the place of each difference is checked, not an exact list: the old and new gateway
    // share characters such as "198.1", so some bytes inside the field stay equal.
    for (std::size_t i : Changed(b, out)) {
        const bool inField = i == 4 || (i >= 8 && i < 12) || (i >= 44 && i < 76) || i == 152;
        EXPECT_TRUE(inField) << "byte " << i;
    }
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(Get32(out, 8), 0x01020304u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 44)), "198.19.1.1");
    EXPECT_EQ(Bytes(out.begin() + 54, out.begin() + 76), Bytes(22, 0)); // rest of field zero
    EXPECT_EQ(out[152], 1);
}

TEST(WireRecordsTest, InformationBlocksTextsEndAtTheirFields) {
    Bytes a = Noise(168);
    // 4 + 32 = 36, where the model begins: a read that looked only for a NUL would run on into
    // "FP-200".
    std::memset(a.data() + 4, 'M', 32); // MAC text up to the model's field, no NUL
    PutText(a, 36, 48, "FP-200");
    std::memset(a.data() + 84, 'v', 84); // firmware up to the block's end, no NUL
    const InfoBlock65 info = InfoBlock65::Decode(Fixed<168>(a));
    EXPECT_EQ(info.macText, std::string(32, 'M'));
    EXPECT_EQ(info.model, "FP-200");
    EXPECT_EQ(info.firmware, std::string(84, 'v'));

    Bytes b = Noise(236);
    const std::uint8_t mac[6] = {0x02, 0x4f, 0x56, 0x00, 0xab, 0x0c};
    std::memcpy(b.data() + 36, mac, 6);
    // Again a full field with its neighbour directly behind it: 60 + 16 = 76, the start of the
    // model.
    std::memset(b.data() + 60, '9', 16);
    PutText(b, 76, 160, "DC-8");
    const InfoBlock81 info81 = InfoBlock81::Decode(Fixed<236>(b));
    // The address is stored as six raw bytes; the text needs two lower-case digits for each, so
    // 0x02 becomes "02" and 0x00 becomes "00".
    EXPECT_EQ(info81.MacText(), "02:4f:56:00:ab:0c");
    EXPECT_EQ(info81.firmware, std::string(16, '9'));
    EXPECT_EQ(info81.model, "DC-8");
}

// One set of checks for both system block types. The offsets must come in the order of the names
// bound below; they are all plain numbers, so the compiler would not notice two of them exchanged.
template <class Block> void CheckSystemBlock(const std::array<std::size_t, 8>& at) {
    SCOPED_TRACE(Block::kBlock);
    const auto [dhcp, gateway, mask, server, port, mode, sync, rs485] = at;
    Bytes b = Noise(Block::kSize);
    b[dhcp] = 1;
    const std::uint8_t gw[4] = {198, 18, 0, 1};
    std::memcpy(b.data() + gateway, gw, 4);
    const std::uint8_t nm[4] = {255, 255, 255, 0};
    std::memcpy(b.data() + mask, nm, 4);
    const std::uint8_t sv[4] = {198, 18, 7, 9};
    std::memcpy(b.data() + server, sv, 4);
    Put32(b, port, 9922);
    b[mode] = 1;
    b[sync] = 0;
    Put32(b, rs485, 3);

    Block block = Block::Decode(Fixed<Block::kSize>(b));
    EXPECT_EQ(block.dhcp, 1);
    // inet_addr returns network order, so the decoded field holds the four address bytes in the
    // order in which they lie in the block.
    EXPECT_EQ(block.gateway, inet_addr("198.18.0.1"));
    EXPECT_EQ(block.subnetMask, inet_addr("255.255.255.0"));
    EXPECT_EQ(block.serverAddress, inet_addr("198.18.7.9"));
    EXPECT_EQ(block.serverPort, 9922u);
    EXPECT_EQ(block.serverMode, 1);
    EXPECT_EQ(block.timeSync, 0);
    EXPECT_EQ(block.rs485Mode, 3u);
    EXPECT_EQ(block.Encode(), b);

    block.serverAddress = inet_addr("198.19.0.2");
    // Going from 3 to 0 alters one byte of the four, the one at the offset itself, since the
    // lowest byte comes first.
    block.rs485Mode = 0;
    const Bytes out = block.Encode();
    // 198 stays 198: only the three later address bytes and the mode change.
    const std::vector<std::size_t> expected = {server + 1, server + 2, server + 3, rs485};
    // The comparison depends on order: it holds because the server address lies before the RS485
    // mode in both layouts.
    EXPECT_EQ(Changed(b, out), expected);
    EXPECT_EQ(out[server], 198);
    EXPECT_EQ(out[server + 1], 19);
    EXPECT_EQ(out[server + 3], 2);
}

TEST(WireRecordsTest, SystemBlocksHoldTheSameFieldsAtTheirOwnOffsets) {
    // The layouts are not one shifted copy of each other: the first seven offsets differ by 12
    // (100 and 112), the last only by 8 (7776 and 7784).
    CheckSystemBlock<SystemBlock80>({100, 108, 112, 116, 120, 124, 125, 7776});
    CheckSystemBlock<SystemBlock112>({112, 120, 124, 128, 132, 136, 137, 7784});
}

TEST(WireRecordsTest, Rs485BlocksKeepTheModeAtTheirOffsets) {
    Bytes a = Noise(136);
    Put16(a, 0, 2);
    Rs485Block101 b101 = Rs485Block101::Decode(Fixed<136>(a));
    EXPECT_EQ(b101.mode, 2);
    // A negative mode is stored as 0 and the others as given. The same block is reused, so each
    // row overwrites the mode of the row before.
    for (const auto& [given, written] : {std::pair{-1, 0}, {0, 0}, {1, 1}, {4, 4}}) {
        b101.SetMode(given);
        const auto out = b101.Encode();
        EXPECT_EQ(test::Get16(out, 0), written) << given;
        EXPECT_TRUE(std::equal(out.begin() + 2, out.end(), a.begin() + 2));
    }

    Bytes b = Noise(144);
    Put16(b, 4, 1);
    Rs485Block116 b116 = Rs485Block116::Decode(Fixed<144>(b));
    EXPECT_EQ(b116.mode, 1);
    // Two different bytes show a swapped order, and comparing the whole block shows a write
    // outside bytes 4 and 5.
    b116.mode = 0x0302;
    const auto out = b116.Encode();
    Bytes expected = b;
    Put16(expected, 4, 0x0302);
    EXPECT_EQ(Bytes(out.begin(), out.end()), expected);
}

TEST(WireRecordsTest, EventRecordsInBothForms) {
    // A batch of three 24-byte records is a 72-byte payload; each record in its place.
    Bytes batch = Noise(72);
    // Byte 1 and bytes 16 to 23 of each record are left as noise, so the round trip below also
    // proves that a record keeps what it does not interpret.
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = 24 * i;
        batch[at] = static_cast<std::uint8_t>(20 + i);
        Put16(batch, at + 2, i == 0 ? 0xFFFF : 3);
        Put32(batch, at + 4, 0x5F5E1000u + i);
        Put32(batch, at + 8, 1000 + i);
        Put32(batch, at + 12, i == 2 ? 0 : 0xC0FFEE);
    }
    for (int i = 0; i < 3; ++i) {
        const auto record =
            EventLogRecord::Decode(std::span<const std::uint8_t>(batch).subspan(24 * i, 24));
        EXPECT_EQ(record.eventCode, 20 + i);
        EXPECT_EQ(record.attendanceCode, i == 0 ? 0xFFFF : 3);
        EXPECT_EQ(record.time, 0x5F5E1000u + i);
        EXPECT_EQ(record.userId, 1000u + i);
        EXPECT_EQ(record.deviceId, i == 2 ? 0u : 0xC0FFEEu);
        // Encode fills a buffer supplied by the caller. It starts as zeros, so a byte that Encode
        // skipped would differ from the noise.
        Bytes again(24);
        record.Encode(again);
        EXPECT_EQ(again, Bytes(batch.begin() + 24 * i, batch.begin() + 24 * (i + 1)));
    }

    // The short form is the first 16 bytes of the long one, ending after the device id at 12.
    const Bytes shortForm(batch.begin(), batch.begin() + 16);
    const auto record = EventLogRecord::Decode(shortForm);
    EXPECT_EQ(record.eventCode, 20);
    Bytes again(16);
    record.Encode(again);
    EXPECT_EQ(again, shortForm);
    // 20 bytes are neither of the two forms, 16 or 24, and are refused with an exception instead
    // of being read in part.
    EXPECT_THROW(EventLogRecord::Decode(Bytes(20)), std::length_error);
}

TEST(WireRecordsTest, TemplateRecordLayout) {
    Bytes b = Noise(396);
    Put32(b, 0, 0x00A1B2C3);
    Put16(b, 4, 7);
    // Bytes 9 to 11 stay noise, so the template number must be read from this single byte.
    b[8] = 2;
    const TemplateRecord r = TemplateRecord::Decode(Fixed<396>(b));
    EXPECT_EQ(r.userId, 0x00A1B2C3u);
    EXPECT_EQ(r.fingerNumber, 7);
    EXPECT_EQ(r.templateNumber, 2);
    // The data takes all that follows the 12-byte head: 396 - 12 = 384 bytes.
    EXPECT_EQ(Bytes(r.data.begin(), r.data.end()), Bytes(b.begin() + 12, b.end()));
    const auto out = r.Encode();
    EXPECT_EQ(Bytes(out.begin(), out.end()), b);
}

TEST(WireRecordsTest, TraceResultLayoutAndLengthChecks) {
    // N = 0: the bitmap directly after the template.
    Bytes b(36, 0);
    // A 36-byte head is followed by T template bytes, N entries of 12 bytes and B bitmap bytes. N
    // is at 4, B at 20 and T at 24, so this result has 36 + 2 + 0 + 3 = 41 bytes.
    Put32(b, 0, 10);
    Put32(b, 4, 0);
    Put32(b, 8, 1);
    Put32(b, 12, 70);
    Put32(b, 20, 3); // B
    Put32(b, 24, 2); // T
    b.insert(b.end(), {0xAA, 0xBB, 'B', 'M', '!'});
    TraceResult t;
    ASSERT_EQ(TraceResult::Decode(b, t), 0);
    EXPECT_EQ(t.templateData, (Bytes{0xAA, 0xBB}));
    EXPECT_TRUE(t.matches.empty());
    EXPECT_EQ(t.bitmap, (Bytes{'B', 'M', '!'}));
    EXPECT_EQ(t.Encode(), b);

    // One entry between template and bitmap.
    Bytes e = b;
    Put32(e, 4, 1);
    const std::uint8_t entry[12] = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0};
    // 38 is the 36-byte head plus the 2 template bytes, so the entry pushes the bitmap back by 12.
    e.insert(e.begin() + 38, entry, entry + 12);
    // The result object still holds the first decode; one match and a three-byte bitmap show that
    // decoding replaces the old contents and does not append.
    ASSERT_EQ(TraceResult::Decode(e, t), 0);
    ASSERT_EQ(t.matches.size(), 1u);
    EXPECT_EQ(t.matches[0][0], 1u);
    EXPECT_EQ(static_cast<std::int32_t>(t.matches[0][1]), -2);
    EXPECT_EQ(t.matches[0][2], 9u);
    EXPECT_EQ(t.bitmap, (Bytes{'B', 'M', '!'}));
    EXPECT_EQ(t.Encode(), e);

    // Each row spoils one length in the 41-byte result. T = 3 needs 42 bytes. The huge values
    // guard against 32-bit wrap-around: with T = 0xFFFFFFFF, 36 + T + 3 would wrap to 38 and seem
    // to fit.
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } liars[] = {
        {"template longer than the bytes", 24, 3},
        {"huge template length", 24, 0xFFFFFFFF},
        {"huge entry count", 4, 0xFFFFFFFF},
        {"huge bitmap length", 20, 0xFFFFFFFF},
    };
    for (const auto& row : liars) {
        SCOPED_TRACE(row.what);
        Bytes bad = b;
        Put32(bad, row.at, row.value);
        EXPECT_EQ(TraceResult::Decode(bad, t), kErrTcpTimeout);
    }
    // One byte short of the head, with all lengths zero, so only the check of the head's own size
    // can refuse it.
    EXPECT_EQ(TraceResult::Decode(Bytes(35, 0), t), kErrTcpTimeout);
}

TEST(WireRecordsTest, AccessControlSetOffsets) {
    // Three parts, each behind its 4-byte count: 4 + 29696 = 29700, 29704 + 9728 = 39432 and 39436
    // + 40960 = 80396.
    Bytes file = Noise(80396);
    Put32(file, 0, 1);
    Put32(file, 29700, 2);
    Put32(file, 39432, 3);
    const AccessControlSet set = AccessControlSet::Decode(Fixed<80396>(file));
    EXPECT_EQ(set.counts, (std::array<std::uint32_t, 3>{1, 2, 3}));
    // Each part comes back at its full size whatever its count says: the count here is 1, yet all
    // 29696 bytes are kept.
    EXPECT_EQ(set.parts[0], Bytes(file.begin() + 4, file.begin() + 29700));
    EXPECT_EQ(set.parts[1], Bytes(file.begin() + 29704, file.begin() + 39432));
    EXPECT_EQ(set.parts[2], Bytes(file.begin() + 39436, file.end()));
    EXPECT_EQ(set.Encode(), file);
}

TEST(WireRecordsTest, FamilyTableAndRecordSizes) {
    // The family alone does not settle a row: types 0 and 4 are both family A but use RS485 blocks
    // 101 and 116, and types 1 and 12 are both B with event records of 16 and 24 bytes. A block
    // number of 0 goes with no such block.
    const struct {
        std::int32_t type;
        TerminalFamily family;
        std::uint16_t info, config, rs485;
        std::size_t infoSize, configSize, recordSize;
    } rows[] = {
        {0, TerminalFamily::A, 65, 16, 101, 168, 204, 16},
        {4, TerminalFamily::A, 65, 16, 116, 168, 204, 24},
        {10, TerminalFamily::A, 65, 16, 116, 168, 204, 24},
        {1, TerminalFamily::B, 81, 80, 0, 236, 12288, 16},
        {7, TerminalFamily::B, 81, 80, 0, 236, 12288, 16},
        {12, TerminalFamily::B, 81, 80, 0, 236, 12288, 24},
        {2, TerminalFamily::C, 113, 112, 0, 236, 15952, 16},
        {8, TerminalFamily::None, 0, 0, 0, 0, 0, 24},
        {-1, TerminalFamily::None, 0, 0, 0, 0, 0, 16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("device type " + std::to_string(row.type));
        EXPECT_EQ(FamilyOf(row.type), row.family);
        const FamilyBlocks b = BlocksOf(row.type);
        EXPECT_EQ(b.infoBlock, row.info);
        EXPECT_EQ(b.infoSize, row.infoSize);
        EXPECT_EQ(b.configBlock, row.config);
        EXPECT_EQ(b.configSize, row.configSize);
        EXPECT_EQ(b.rs485Block, row.rs485);
        // The record size is asked for by device type because it does not depend on having a
        // family: type 8 has none and still uses 24 bytes.
        EXPECT_EQ(EventRecordSize(row.type), row.recordSize);
    }
}

} // namespace
} // namespace orvane

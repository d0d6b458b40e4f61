/*
 * Converts the device list to and from its fixed-layout file image, and saves or loads that image.
 * Encoding nests: a file holds slot records, a slot record holds one main entry and its slave
 * entries, and decoding walks the same layout back. Loading checks the count, the checksum and
 * each slave count on local copies, and touches the list only after all of them pass.
 */
#include "registry/device_file.h"

#include <cerrno>
#include <fcntl.h>

#include "core/bytes.h"
#include "core/fd.h"
#include "core/replace_file.h"

namespace orvane {
namespace {

// The slot offsets follow from the entry size: the main entry at 4 takes 224 bytes, which puts the
// slave count at 228 and the first slave at 232.
constexpr std::size_t kSlotMainOffset = 4;
constexpr std::size_t kSlotCountOffset = 228;
constexpr std::size_t kSlotSlavesOffset = 232;
constexpr std::size_t kHeaderCountOffset = 4;
constexpr std::size_t kHeaderChecksumOffset = 64;

void StoreText(Byte* p, const DeviceText& text) {
    std::memcpy(p, text.data(), text.size());
}

// Copies all 32 bytes and adds no terminator; TextOf bounds its scan by the field size.
DeviceText LoadText(const Byte* p) {
    DeviceText text;
    std::memcpy(text.data(), p, text.size());
    return text;
}

// Plain byte sum in 32-bit unsigned arithmetic, wrapping on overflow: bytes 1, 2 and 255 give 258.
std::uint32_t Sum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (const auto b : bytes)
        sum += b;
    return sum;
}

} // namespace

// Clearing first gives the gaps their zeros. The offsets must stay in step with DecodeDeviceEntry:
// each text takes 32 bytes, so the one at 24 ends where the port begins, at 56. Signed fields are
// stored by bit pattern, so -1 goes out as FF FF FF FF and reads back as -1. The log records and
// alsoFoundThrough are not written.
void EncodeDeviceEntry(const DeviceInfo& d, std::span<std::uint8_t, kDeviceEntrySize> out) {
    Byte* p = out.data();
    std::memset(p, 0, out.size());
    StoreLe32(p + 0, d.parentId);
    StoreLe32(p + 4, d.deviceId);
    StoreLe32(p + 8, static_cast<std::uint32_t>(d.deviceType));
    // Addresses are kept in network byte order: their bytes go out in memory order.
    std::memcpy(p + 12, &d.ipAddress, 4);
    std::memcpy(p + 16, &d.subnetMask, 4);
    std::memcpy(p + 20, &d.gateway, 4);
    StoreText(p + 24, d.macText);
    StoreLe32(p + 56, static_cast<std::uint32_t>(d.port));
    StoreText(p + 60, d.modelText);
    StoreText(p + 92, d.firmwareText);
    StoreLe32(p + 124, static_cast<std::uint32_t>(d.dhcp));
    StoreLe32(p + 128, static_cast<std::uint32_t>(d.serverMode));
    std::memcpy(p + 132, &d.serverIp, 4);
    StoreLe32(p + 136, static_cast<std::uint32_t>(d.serverPort));
    StoreLe32(p + 140, static_cast<std::uint32_t>(d.timeSync));
    StoreLe32(p + 144, d.status);
    StoreLe32(p + 148, static_cast<std::uint32_t>(d.logCount));
    // 152: where the event log lay in memory; meaningless in a file, stored as 0.
    StoreLe32(p + 156, static_cast<std::uint32_t>(d.rs485Mode));
    // 160: the adapter the device was found through, network order; 0 (as in files written
    // before it was kept) when not known. The rest stays zero.
    std::memcpy(p + 160, &d.foundThrough, 4);
}

// Fields the file does not carry keep their defaults: logRecords is empty and alsoFoundThrough is
// 0.
DeviceInfo DecodeDeviceEntry(std::span<const std::uint8_t, kDeviceEntrySize> in) {
    const Byte* p = in.data();
    DeviceInfo d;
    d.parentId = LoadLe32(p + 0);
    d.deviceId = LoadLe32(p + 4);
    d.deviceType = static_cast<std::int32_t>(LoadLe32(p + 8));
    std::memcpy(&d.ipAddress, p + 12, 4);
    std::memcpy(&d.subnetMask, p + 16, 4);
    std::memcpy(&d.gateway, p + 20, 4);
    d.macText = LoadText(p + 24);
    d.port = static_cast<std::int32_t>(LoadLe32(p + 56));
    d.modelText = LoadText(p + 60);
    d.firmwareText = LoadText(p + 92);
    d.dhcp = static_cast<std::int32_t>(LoadLe32(p + 124));
    d.serverMode = static_cast<std::int32_t>(LoadLe32(p + 128));
    std::memcpy(&d.serverIp, p + 132, 4);
    d.serverPort = static_cast<std::int32_t>(LoadLe32(p + 136));
    d.timeSync = static_cast<std::int32_t>(LoadLe32(p + 140));
    d.status = LoadLe32(p + 144);
    d.logCount = static_cast<std::int32_t>(LoadLe32(p + 148));
    d.rs485Mode = static_cast<std::int32_t>(LoadLe32(p + 156));
    std::memcpy(&d.foundThrough, p + 160, 4);
    return d;
}

void EncodeSlotRecord(const DeviceSlot& slot, std::span<std::uint8_t, kSlotRecordSize> out) {
    std::memset(out.data(), 0, out.size());
    out[0] = slot.inUse;
    out[1] = slot.configPending;
    EncodeDeviceEntry(slot.mainInfo, out.subspan<kSlotMainOffset, kDeviceEntrySize>());
    StoreLe32(out.data() + kSlotCountOffset, static_cast<std::uint32_t>(slot.slaveCount));
    // Every slave position is written, whatever slaveCount says, which keeps the record size
    // fixed. Slave i starts at 232 + i * 224, so slave 1 is at 456.
    for (std::size_t i = 0; i < slot.slaves.size(); ++i) {
        EncodeDeviceEntry(slot.slaves[i], std::span<std::uint8_t, kDeviceEntrySize>(
                                              out.data() + kSlotSlavesOffset + i * kDeviceEntrySize,
                                              kDeviceEntrySize));
    }
}

DeviceSlot DecodeSlotRecord(std::span<const std::uint8_t, kSlotRecordSize> in) {
    DeviceSlot slot;
    slot.inUse = in[0];
    slot.configPending = in[1];
    slot.mainInfo = DecodeDeviceEntry(in.subspan<kSlotMainOffset, kDeviceEntrySize>());
    // Taken as stored, with no range check here; LoadDeviceFile checks it before the slot reaches
    // the list.
    slot.slaveCount = static_cast<std::int32_t>(LoadLe32(in.data() + kSlotCountOffset));
    for (std::size_t i = 0; i < slot.slaves.size(); ++i) {
        slot.slaves[i] = DecodeDeviceEntry(std::span<const std::uint8_t, kDeviceEntrySize>(
            in.data() + kSlotSlavesOffset + i * kDeviceEntrySize, kDeviceEntrySize));
    }
    return slot;
}

// Unused slots are skipped, so the records close up: with only slots 0 and 5 in use they start at
// 68 and 2156, and the file has 4244 bytes.
std::vector<std::uint8_t> EncodeDeviceFile(const CDeviceList& list) {
    std::vector<std::uint8_t> file(kDeviceFileHeaderSize);
    std::uint32_t n = 0;
    for (const auto& slot : list.Slots()) {
        if (!slot.inUse)
            continue;
        const std::size_t at = file.size();
        // Growing may move the storage, so the record's address is taken only after the resize.
        file.resize(at + kSlotRecordSize);
        EncodeSlotRecord(
            slot, std::span<std::uint8_t, kSlotRecordSize>(file.data() + at, kSlotRecordSize));
        ++n;
    }
    // The header is filled last because the count and the sum are known only now; the sum leaves
    // out the header itself.
    StoreLe32(file.data(), kDeviceFileVersion);
    StoreLe32(file.data() + kHeaderCountOffset, n);
    StoreLe32(file.data() + kHeaderChecksumOffset,
              Sum(std::span(file).subspan(kDeviceFileHeaderSize)));
    return file;
}

std::vector<std::uint8_t> ListContents(const CDeviceList& list) {
    std::vector<std::uint8_t> bytes = EncodeDeviceFile(list);
    constexpr std::size_t kLogCountOffset = 148;
    for (std::size_t at = kDeviceFileHeaderSize; at < bytes.size(); at += kSlotRecordSize) {
        // For the first record this is byte 68 + 4 + 148 = 220, and its first slave's count is at
        // 68 + 232 + 148 = 448.
        StoreLe32(bytes.data() + at + kSlotMainOffset + kLogCountOffset, 0);
        for (std::size_t i = 0; i < MAX_SLAVES_PER_SLOT; ++i)
            StoreLe32(
                bytes.data() + at + kSlotSlavesOffset + i * kDeviceEntrySize + kLogCountOffset, 0);
    }
    // The checksum counted the log counts; what is left says all the records do.
    StoreLe32(bytes.data() + kHeaderChecksumOffset, 0);
    return bytes;
}

int SaveDeviceFile(const CDeviceList& list, const std::filesystem::path& path,
                   unsigned newFileMode) {
    const auto bytes = EncodeDeviceFile(list);
    ReplacementFile file(path, static_cast<mode_t>(newFileMode));
    if (!file.Open())
        return kFileCannotOpen;
    // Commit must stay behind a successful write and flush; otherwise an incomplete file could
    // replace the target.
    if (!file.Write(bytes) || !file.Flush())
        return kFileShortWrite;
    if (!file.Commit())
        return kFileCannotOpen;
    return 0;
}

int LoadDeviceFile(CDeviceList& list, const std::filesystem::path& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return kFileCannotOpen;

    std::array<std::uint8_t, kDeviceFileHeaderSize> header{};
    if (ReadUpTo(fd.Get(), header.data(), header.size()) != header.size())
        return kFileShortRead;
    const std::uint32_t n = LoadLe32(header.data() + kHeaderCountOffset);
    // Checked before anything is read or allocated for the records.
    if (n > static_cast<std::uint32_t>(MAX_DEVICE_SLOTS))
        return kDeviceFileOutOfRange;

    // The limit on n bounds this allocation. With n = 0 there are no records and the sum is 0, so
    // a zero checksum gives an empty list.
    std::vector<std::uint8_t> records(n * kSlotRecordSize);
    if (ReadUpTo(fd.Get(), records.data(), records.size()) != records.size())
        return kFileShortRead;
    if (Sum(records) != LoadLe32(header.data() + kHeaderChecksumOffset))
        return kFileChecksumMismatch;

    std::vector<DeviceSlot> slots;
    slots.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        slots.push_back(DecodeSlotRecord(std::span<const std::uint8_t, kSlotRecordSize>(
            records.data() + i * kSlotRecordSize, kSlotRecordSize)));
        // A matching checksum says nothing about the range, and the signed count can be negative:
        // FF FF FF FF decodes to -1. Hence both bounds are tested.
        const auto count = slots.back().slaveCount;
        if (count < 0 || count > MAX_SLAVES_PER_SLOT)
            return kDeviceFileOutOfRange;
    }
    // The only change to the list, made once no check is left that could fail.
    list.ReplaceAll(slots);
    return 0;
}

} // namespace orvane

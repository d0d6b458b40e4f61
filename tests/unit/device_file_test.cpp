// The device information file: its byte layout against bytes laid out here by hand from the
// documented offsets, the refusals, and saving without losing the previous file.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

#include "registry/device_file.h"
#include "support/bytes.h"
#include "support/device_fixtures.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

using test::Bytes;
using test::Put32;

// ---- The file written by hand ----

void PutIp(Bytes& b, std::size_t at, std::uint8_t a, std::uint8_t b1, std::uint8_t c,
           std::uint8_t d) {
    b[at] = a; // the address bytes in text order
    b[at + 1] = b1;
    b[at + 2] = c;
    b[at + 3] = d;
}
// No terminator is written: the text ends properly only because the buffer was zero-filled, and
// the caller must leave room for it.
void PutText(Bytes& b, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        b[at + i] = static_cast<std::uint8_t>(text[i]);
}
// Plain sum of byte values, wrapping modulo 2^32; it is 0 when nothing follows the start offset.
std::uint32_t SumFrom(const Bytes& b, std::size_t from) {
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < b.size(); ++i)
        sum += b[i];
    return sum;
}
// The sum covers everything after the 68-byte header and is stored at offset 64, outside its own
// range. Call it after the last change to a record; changes to the version or the count do not
// need it.
void FixChecksum(Bytes& b) {
    Put32(b, 64, SumFrom(b, 68));
}

// Slot records start at 68 + 2088 i; the main entry at +4, slave s at +232 + 224 s.
constexpr std::size_t Slot(int i) {
    // Slot(1) is 68 + 2088 = 2156, which puts Main(1) at 2160.
    return 68 + 2088 * static_cast<std::size_t>(i);
}
constexpr std::size_t Main(int i) {
    return Slot(i) + 4;
}
constexpr std::size_t Slave(int i, int s) {
    // Slave(0, 1) is 68 + 232 + 224 = 524. Eight slaves end at 232 + 8 * 224 = 2024 within the
    // record, short of its 2088 bytes.
    return Slot(i) + 232 + 224 * static_cast<std::size_t>(s);
}

// Two slots: a read terminal with two RS485 slaves, and a terminal never read.
Bytes HandWrittenFile() {
    // 4244 bytes, all zero, so any field not set below is expected to load as zero, such as the
    // parent id at the start of each main entry.
    Bytes b(68 + 2 * 2088, 0);
    Put32(b, 0, 1); // version
    Put32(b, 4, 2); // n

    b[Slot(0)] = 1; // in use, not pending
    std::size_t m = Main(0);
    Put32(b, m + 4, 540100123);
    Put32(b, m + 8, 12);
    PutIp(b, m + 12, 198, 18, 0, 10);
    PutIp(b, m + 16, 255, 255, 255, 0);
    PutIp(b, m + 20, 198, 18, 0, 1);
    PutText(b, m + 24, "02:4f:56:30:59:1b");
    Put32(b, m + 56, 1470);
    PutText(b, m + 60, "FR-2");
    PutText(b, m + 92, "1.2.3");
    Put32(b, m + 124, 0);
    Put32(b, m + 128, 1);
    PutIp(b, m + 132, 198, 18, 0, 2);
    Put32(b, m + 136, 7000);
    Put32(b, m + 140, 1);
    Put32(b, m + 144, 2);
    Put32(b, m + 156, 4);
    Put32(b, Slot(0) + 228, 2); // slaveCount
    Put32(b, Slave(0, 0), 540100123);
    // Ids 7 and 5001 lie on either side of 10, the limit that decides whether a slave is counted
    // as a device.
    Put32(b, Slave(0, 0) + 4, 7);
    Put32(b, Slave(0, 0) + 8, 8);
    Put32(b, Slave(0, 1), 540100123);
    Put32(b, Slave(0, 1) + 4, 5001);
    Put32(b, Slave(0, 1) + 8, 3);
    // A slave entry has the same layout as a main entry, so +56 is its port; all bits set reads
    // back as -1.
    Put32(b, Slave(0, 1) + 56, 0xFFFFFFFF);

    b[Slot(1)] = 1;
    b[Slot(1) + 1] = 1; // pending
    m = Main(1);
    Put32(b, m + 4, 33);
    Put32(b, m + 8, 40);
    PutIp(b, m + 12, 169, 254, 7, 9);
    Put32(b, m + 56, 0xFFFFFFFF);  // port -1
    Put32(b, m + 124, 0xFFFFFFFF); // dhcp -1
    Put32(b, m + 128, 0xFFFFFFFF); // server mode -1
    Put32(b, m + 136, 0xFFFFFFFF); // server port -1
    Put32(b, m + 144, 1);          // cannot search
    Put32(b, m + 156, 0xFFFFFFFF); // no RS485 mode

    // Has to come last, since every write above changes the sum.
    FixChecksum(b);
    return b;
}

// Copying the bytes rather than shifting them keeps the address in text order in memory on any
// host, which is also how the file stores it.
std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder. The folder must
// stay declared before the file, whose initialiser uses it.
class DeviceFileTest : public testing::Test {
protected:
    test::TempFolder folder;
    std::filesystem::path file = folder / "site.devinfo";
};

TEST_F(DeviceFileTest, LoadsTheHandWrittenFileFieldByField) {
    test::WriteBytes(file, HandWrittenFile());
    CDeviceList list;
    list.AddDevice(test::Device(999)); // replaced by the load
    ASSERT_EQ(LoadDeviceFile(list, file), 0);

    EXPECT_EQ(test::Layout(list), "0:540100123(7,5001) 1:33");
    EXPECT_EQ(list.DeviceCount(), 3); // two slots and slave 5001; slave 7 is below 10

    const DeviceSlot& s0 = list.Slots()[0];
    EXPECT_EQ(s0.configPending, 0);
    const DeviceInfo& d = s0.mainInfo;
    EXPECT_EQ(d.parentId, 0u);
    EXPECT_EQ(d.deviceType, 12);
    EXPECT_EQ(d.ipAddress, Ip(198, 18, 0, 10));
    EXPECT_EQ(d.subnetMask, Ip(255, 255, 255, 0));
    EXPECT_EQ(d.gateway, Ip(198, 18, 0, 1));
    EXPECT_EQ(TextOf(d.macText), "02:4f:56:30:59:1b");
    EXPECT_EQ(d.port, 1470);
    EXPECT_EQ(TextOf(d.modelText), "FR-2");
    EXPECT_EQ(TextOf(d.firmwareText), "1.2.3");
    EXPECT_EQ(d.dhcp, 0);
    EXPECT_EQ(d.serverMode, 1);
    EXPECT_EQ(d.serverIp, Ip(198, 18, 0, 2));
    EXPECT_EQ(d.serverPort, 7000);
    EXPECT_EQ(d.timeSync, 1);
    EXPECT_EQ(d.status, DEVICE_CANNOT_READ_CONFIG);
    EXPECT_EQ(d.rs485Mode, 4);
    EXPECT_EQ(d.foundThrough, 0u); // a file without the adapter: not known
    EXPECT_EQ(s0.slaves[0].parentId, 540100123u);
    EXPECT_EQ(s0.slaves[0].deviceType, 8);
    EXPECT_EQ(s0.slaves[1].port, -1);

    const DeviceSlot& s1 = list.Slots()[1];
    EXPECT_EQ(s1.configPending, 1);
    EXPECT_EQ(s1.mainInfo.deviceType, 40);
    EXPECT_EQ(s1.mainInfo.port, -1);
    EXPECT_EQ(s1.mainInfo.dhcp, -1);
    EXPECT_EQ(s1.mainInfo.serverMode, -1);
    EXPECT_EQ(s1.mainInfo.serverPort, -1);
    EXPECT_EQ(s1.mainInfo.status, DEVICE_CANNOT_SEARCH);
    EXPECT_EQ(s1.mainInfo.rs485Mode, -1);
}

// Loading and saving must give back every byte, including the checksum, the pending flags and the
// -1 values, so a field that either direction drops or shifts shows up here.
TEST_F(DeviceFileTest, SavesTheHandWrittenBytes) {
    const Bytes hand = HandWrittenFile();
    test::WriteBytes(file, hand);
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, file), 0);

    const auto copy = folder / "copy.devinfo";
    ASSERT_EQ(SaveDeviceFile(list, copy), 0);
    EXPECT_EQ(test::ReadBytes(copy), hand);
}

TEST_F(DeviceFileTest, SavesTheFieldsAtTheirOffsets) {
    CDeviceList list;
    // The four bytes of the id differ, so a wrong byte order in the saved file cannot go
    // unnoticed.
    DeviceInfo d = test::Device(0x01020304, 5);
    d.ipAddress = Ip(198, 19, 1, 2);
    d.port = -1;
    SetText(d.firmwareText, "9.8");
    d.logCount = 3; // saved as it is; the records themselves are not
    // These 72 bytes must not reach the file: the expected size below is still one header and one
    // record.
    d.logRecords.assign(3 * 24, 0xEE);
    d.rs485Mode = 5;
    d.foundThrough = Ip(198, 19, 0, 1);
    d.alsoFoundThrough = Ip(198, 18, 0, 1); // what one search saw: not kept
    list.AddDevice(d);
    ASSERT_EQ(SaveDeviceFile(list, file), 0);

    Bytes expected(68 + 2088, 0);
    Put32(expected, 0, 1);
    Put32(expected, 4, 1);
    expected[Slot(0)] = 1;
    // A device added to the list is saved as pending, although the test never sets that flag.
    expected[Slot(0) + 1] = 1;
    Put32(expected, Main(0) + 4, 0x01020304);
    Put32(expected, Main(0) + 8, 5);
    PutIp(expected, Main(0) + 12, 198, 19, 1, 2);
    Put32(expected, Main(0) + 56, 0xFFFFFFFF);
    PutText(expected, Main(0) + 92, "9.8");
    Put32(expected, Main(0) + 148, 3);
    Put32(expected, Main(0) + 156, 5);
    PutIp(expected, Main(0) + 160, 198, 19, 0, 1);
    FixChecksum(expected);
    EXPECT_EQ(test::ReadBytes(file), expected);

    CDeviceList loaded;
    ASSERT_EQ(LoadDeviceFile(loaded, file), 0);
    // The file holds a count of 3 but no records, so the load resets the count to match the empty
    // record list.
    EXPECT_EQ(loaded.Slots()[0].mainInfo.logCount, 0);
    EXPECT_EQ(loaded.Slots()[0].mainInfo.foundThrough, Ip(198, 19, 0, 1));
    EXPECT_EQ(loaded.Slots()[0].mainInfo.alsoFoundThrough, 0u);
    EXPECT_TRUE(loaded.Slots()[0].mainInfo.logRecords.empty());
}

TEST_F(DeviceFileTest, EmptyListIsAHeaderOnly) {
    CDeviceList list;
    ASSERT_EQ(SaveDeviceFile(list, file), 0);
    // With no records the byte sum is 0, so the version is the only non-zero byte of the header.
    Bytes expected(68, 0);
    expected[0] = 1;
    EXPECT_EQ(test::ReadBytes(file), expected);

    CDeviceList other;
    // The list starts with three devices to show that a file with no records empties it and is not
    // refused.
    test::Fill(other, {{1}, {2, {{30}}}});
    ASSERT_EQ(LoadDeviceFile(other, file), 0);
    EXPECT_EQ(test::Layout(other), "");
    EXPECT_EQ(other.DeviceCount(), 0);
}

TEST_F(DeviceFileTest, VersionIsNotLookedAt) {
    Bytes b = HandWrittenFile();
    // The checksum still holds, because the version lies in the header, which the sum does not
    // cover.
    Put32(b, 0, 7);
    test::WriteBytes(file, b);
    CDeviceList list;
    EXPECT_EQ(LoadDeviceFile(list, file), 0);
    EXPECT_EQ(test::Layout(list), "0:540100123(7,5001) 1:33");
}

TEST_F(DeviceFileTest, HolesAreClosedByASaveAndLoad) {
    CDeviceList list;
    test::Fill(list, {{1}, {2}, {3}, {4}});
    // Leaves slot 2 empty. Only three records are then written, 68 + 3 * 2088 = 6332 bytes, and
    // device 4 moves from slot 3 to slot 2 on loading.
    ASSERT_EQ(list.DeleteDevice(3), 0);
    ASSERT_EQ(SaveDeviceFile(list, file), 0);
    EXPECT_EQ(std::filesystem::file_size(file), 68u + 3 * 2088);
    CDeviceList loaded;
    ASSERT_EQ(LoadDeviceFile(loaded, file), 0);
    EXPECT_EQ(test::Layout(loaded), "0:1 1:2 2:4");
}

struct Refusal {
    const char* name;
    void (*spoil)(Bytes&);
    int code;
};

// The codes also fix the order of the checks: a huge count is out of range even though the file is
// far too short for it, and a missing record is a short read.
const Refusal kRefusals[] = {
    {"checksum byte changed", [](Bytes& b) { b[64] ^= 0x01; }, kFileChecksumMismatch},
    {"record byte changed", [](Bytes& b) { b[Main(1) + 60] = 'x'; }, kFileChecksumMismatch},
    {"truncated in the last record", [](Bytes& b) { b.resize(b.size() - 1); }, kFileShortRead},
    {"shorter than a header", [](Bytes& b) { b.resize(40); }, kFileShortRead},
    {"empty file", [](Bytes& b) { b.clear(); }, kFileShortRead},
    {"one record more announced", [](Bytes& b) { Put32(b, 4, 3); }, kFileShortRead},
    {"513 records announced",
     [](Bytes& b) {
         Put32(b, 4, 513);
         // The file gets its full announced length, and the added zeros leave the sum unchanged,
         // so the count alone is the ground for refusal.
         b.resize(68 + 513 * 2088, 0);
     },
     kDeviceFileOutOfRange},
    {"a huge count announced", [](Bytes& b) { Put32(b, 4, 0xFFFFFFFF); }, kDeviceFileOutOfRange},
    {"nine slaves",
     [](Bytes& b) {
         Put32(b, Slot(1) + 228, 9);
         // Without a renewed checksum the file would be refused for the mismatch and the slave
         // count would never be tested.
         FixChecksum(b);
     },
     kDeviceFileOutOfRange},
    {"a negative slave count",
     [](Bytes& b) {
         // The count is read as signed, so this is -1; a check of the upper limit alone would let
         // it through.
         Put32(b, Slot(1) + 228, 0xFFFFFFFF);
         FixChecksum(b);
     },
     kDeviceFileOutOfRange},
};

TEST_F(DeviceFileTest, RefusedFilesLeaveTheListAlone) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        Bytes b = HandWrittenFile();
        r.spoil(b);
        test::WriteBytes(file, b);

        CDeviceList list;
        test::Fill(list, {{1}, {2, {{20}, {30}}}});
        // Leaves a hole at slot 0, so that the list has a shape a partial load or a rebuild would
        // disturb.
        ASSERT_EQ(list.DeleteDevice(1), 0);
        // The encoding closes holes, so equal bytes alone would not prove that the slots stayed in
        // place; the layout check below covers that.
        const Bytes before = EncodeDeviceFile(list);

        EXPECT_EQ(LoadDeviceFile(list, file), r.code);
        EXPECT_EQ(EncodeDeviceFile(list), before);
        EXPECT_EQ(test::Layout(list), "1:2(20,30)");
        EXPECT_EQ(list.DeviceCount(), 3);
    }
}

TEST_F(DeviceFileTest, EightSlavesAreAccepted) {
    Bytes b = HandWrittenFile();
    Put32(b, Slot(1) + 228, 8);
    // Ids 100 to 107 are all above the counting limit, so the eight slaves add to the three
    // devices already counted.
    for (int s = 0; s < 8; ++s)
        Put32(b, Slave(1, s) + 4, 100 + s);
    FixChecksum(b);
    test::WriteBytes(file, b);
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, file), 0);
    EXPECT_EQ(list.Slots()[1].slaveCount, 8);
    EXPECT_EQ(list.DeviceCount(), 3 + 8);
}

TEST_F(DeviceFileTest, MissingFileCannotBeOpened) {
    CDeviceList list;
    EXPECT_EQ(LoadDeviceFile(list, folder / "none.devinfo"), kFileCannotOpen);
}

TEST_F(DeviceFileTest, SaveIntoAMissingFolderCannotCreate) {
    CDeviceList list;
    EXPECT_EQ(SaveDeviceFile(list, folder / "no" / "site.devinfo"), kFileCannotOpen);
}

// A file size limit makes the write fall short, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. It must be ignored before the limit is set, so that
        // an oversized write returns an error instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered; an unprivileged process could not raise the hard limit
        // again afterwards.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first, while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(DeviceFileTest, ShortWriteKeepsThePreviousFile) {
    const Bytes previous = HandWrittenFile();
    test::WriteBytes(file, previous);
    chmod(file.c_str(), 0640);

    CDeviceList list;
    test::Fill(list, {{1}, {2}, {3}});
    // Declared outside the block so that the limit is lifted before the checks below read files
    // and report results.
    int rc = 0;
    {
        // The three records need 6332 bytes, so the write breaks off partway, after some data has
        // already been written.
        FileSizeLimit limit(3000);
        rc = SaveDeviceFile(list, file);
    }
    EXPECT_EQ(rc, kFileShortWrite);
    EXPECT_EQ(test::ReadBytes(file), previous);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"site.devinfo"}); // no temporary left

    // Without the limit the same save replaces the file and keeps its permissions.
    ASSERT_EQ(SaveDeviceFile(list, file), 0);
    EXPECT_EQ(std::filesystem::file_size(file), 68u + 3 * 2088);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask removes the file type bits, leaving the permissions to compare with the 0640 set
    // above.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"site.devinfo"});
}

} // namespace
} // namespace orvane

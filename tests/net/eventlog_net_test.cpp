// `orvane log` against simulated terminals: reads across several batches (and the requests
// on the wire), a slave through its parent, the event-log file's bytes, the rows as CSV and
// JSON, and terminals that misbehave. The expected rows and bytes are written out by hand
// from the events the site gives.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <nlohmann/json.hpp>

#include "link/tcp/command_codes.h"
#include "registry/device_file.h"
#include "support/event_records.h"
#include "support/temp_folder.h"
#include "tcp_bed.h"

namespace orvane {
namespace {

using test::Bytes;
using test::EventSpec;

// Feeds one set of events to both sides of each comparison: Site hands them to the simulated
// terminals through EventsJson, and the tests hold what the program prints, saves and sends
// against the same lists or values worked out from them. SetUp writes the device file before each
// test, because the program takes a terminal's address from there; Listed reads that file back to
// see what a run left in it. Event times are offsets from this midnight, so +86399 is the last
// second of the day and +86400 the next midnight.
constexpr std::uint32_t kMar10 = 1710028800; // 2024-03-10 00:00:00 UTC

// Terminal 701 (16-byte records, batches of 3).
const std::vector<EventSpec> kDoorLog = {
    {.code = 130, .attendance = 0xFFFF, .time = kMar10 + 3600, .user = 0x1234, .device = 701},
    {.code = 39, .attendance = 1, .time = kMar10 + 7200, .user = 5, .device = 0},
    {.code = 132, .attendance = 0xFFFF, .time = kMar10 + 10800, .user = 0, .device = 701},
    {.code = 38, .attendance = 0xFFFF, .time = kMar10 + 10801, .user = 6, .device = 701},
    {.code = 224, .attendance = 0x10, .time = kMar10 + 86399, .user = 0xABCDEF, .device = 0x1000},
    {.code = 210, .attendance = 0xFFFF, .time = kMar10 + 86400, .user = 0, .device = 701},
    {.code = 84, .attendance = 0xFFFF, .time = kMar10 + 90000, .user = 7, .device = 701},
    {.code = 249, .attendance = 0xFFFF, .time = kMar10 + 90001, .user = 8, .device = 701},
};
// Terminal 702 (24-byte records, batches of 2) and its slave 703 (16-byte records).
const std::vector<EventSpec> kLongLog = {
    {.code = 23, .attendance = 2, .time = kMar10, .user = 10, .device = 702, .byte1 = 0x5A},
    {.code = 71, .attendance = 0xFFFF, .time = kMar10 + 1, .user = 11, .device = 702},
    {.code = 194, .attendance = 3, .time = kMar10 + 2, .user = 12, .device = 0},
    {.code = 160, .attendance = 0xFFFF, .time = kMar10 + 3, .user = 13, .device = 702},
    {.code = 215, .attendance = 0xFFFF, .time = kMar10 + 4, .user = 14, .device = 702},
};
// Three records against the slave's batch size of 2 make one full batch and one of a single
// record, so a read of 703 takes three requests with the count.
const std::vector<EventSpec> kSlaveLog = {
    {.code = 55, .attendance = 0xFFFF, .time = kMar10 + 100, .user = 20, .device = 703},
    {.code = 56, .attendance = 4, .time = kMar10 + 200, .user = 21, .device = 703},
    {.code = 130, .attendance = 0xFFFF, .time = kMar10 + 300, .user = 22, .device = 703},
};

// The events as the site file gives them, tails included.
nlohmann::json EventsJson(const std::vector<EventSpec>& events, std::size_t size) {
    // Starting from an explicit array keeps an empty event list as [] in the site; a default json
    // value would be null.
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const EventSpec& e = events[i];
        nlohmann::json r = {{"code", e.code}, {"byte1", e.byte1}, {"attendance", e.attendance},
                            {"time", e.time}, {"user", e.user},   {"device", e.device}};
        if (size == 24) {
            // The site takes the last 8 bytes of a long record, 16 to 23, as a separate hex field.
            // They depend on the index passed here, and the file comparison for 702 holds only
            // while EventLogBytes builds its records with the same tails.
            const Bytes b = test::EventBytes(24, e, static_cast<std::uint8_t>(i));
            r["tail"] = test::Hex(Bytes(b.begin() + 16, b.end()));
        }
        list.push_back(r);
    }
    return list;
}

std::string Site() {
    nlohmann::json site = {{"pc", "198.18.0.1/16"}};
    auto terminal = [](std::uint32_t id, int type, const std::string& ip) {
        return nlohmann::json{{"deviceId", id}, {"deviceType", type}, {"ip", ip}, {"host", "logs"}};
    };
    nlohmann::json t701 = terminal(701, 1, "198.18.7.1");
    // Eight events in batches of 3 arrive as 3, 3 and 2, which is where the four requests in the
    // test of 701 come from: one count and three reads.
    t701["batchSize"] = 3;
    t701["events"] = EventsJson(kDoorLog, 16);
    nlohmann::json t702 = terminal(702, 4, "198.18.7.2");
    t702["batchSize"] = 2;
    t702["events"] = EventsJson(kLongLog, 24);
    // The extra pair of braces matters: a list of name and value pairs becomes a JSON object, and
    // the level around it makes an array holding that one slave.
    t702["slaves"] = {{{"deviceId", 703},
                       {"deviceType", 1},
                       {"batchSize", 2},
                       {"events", EventsJson(kSlaveLog, 16)}}};
    nlohmann::json t704 = terminal(704, 4, "198.18.7.4");
    t704["events"] = nlohmann::json::array();
    nlohmann::json t705 = terminal(705, 4, "198.18.7.5");
    // This terminal accepts the connection and then refuses the count. The last test also points
    // device 708 at its address to get a connection without a successful read.
    t705["tcpFaults"] = {{"status", 5}};
    nlohmann::json t706 = terminal(706, 4, "198.18.7.6");
    t706["events"] = {{"generate", 10}};
    t706["tcpFaults"] = {{"emptyBatches", true}};
    nlohmann::json t707 = terminal(707, 4, "198.18.7.7");
    t707["events"] = {{"generate", 10}};
    t707["tcpFaults"] = {{"claimedCount", 5}}; // the first batch brings 10 records into room for 5
    nlohmann::json t708 = terminal(708, 4, "198.18.7.8");
    t708["tcpFaults"] = {{"refuse", true}};
    nlohmann::json t709 = terminal(709, 4, "198.18.7.9");
    // 3000000000 is above 2147483647, the largest signed 32-bit value; read as signed it is
    // 3000000000 - 4294967296 = -1294967296.
    t709["events"] = {{"generate", 40}, {"firstTime", 3000000000u}, {"allCodes", true}};
    site["terminals"] = {t701, t702, t704, t705, t706, t707, t708, t709};
    return site.dump();
}

// The expected file: the device entry's ID, type and count, zeros at 152, the byte sum, the
// records.
void ExpectLogFile(const Bytes& file, std::uint32_t id, std::int32_t type, const Bytes& records) {
    // The records start at byte 228. The size is asserted first because the fixed offsets below
    // would otherwise read past the end of a short file; a failure leaves only this helper, and
    // the calling test goes on.
    ASSERT_EQ(file.size(), 228 + records.size());
    EXPECT_EQ(test::Get32(file, 4), id);
    EXPECT_EQ(test::Get32(file, 8), static_cast<std::uint32_t>(type));
    // The count follows from the record size, 16 bytes for type 1 and 24 for the other type used
    // here: 128 / 16 = 8 for terminal 701 and 120 / 24 = 5 for 702.
    EXPECT_EQ(test::Get32(file, 148), records.size() / (type == 1 ? 16 : 24));
    EXPECT_EQ(test::Get32(file, 152), 0u);
    // Each byte of the records is added as an unsigned value, header excluded, and the 32-bit
    // total is expected in the last four header bytes, 224 to 227.
    std::uint32_t sum = 0;
    for (const auto b : records)
        sum += b;
    EXPECT_EQ(test::Get32(file, 224), sum);
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(test::Hex(Bytes(file.begin() + 228, file.end())), test::Hex(records));
}

class EventLogNet : public test::CliBedTest {
protected:
    EventLogNet() : CliBedTest(Site()) {}

    void SetUp() override {
        CliBedTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the bed's folder and device file are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The device file as a search and a read of the slaves would leave it.
        CDeviceList list;
        // Slave 703 is missing from this list on purpose: it is no main device and is entered
        // below under its parent 702.
        for (const std::uint32_t id : {701u, 702u, 704u, 705u, 706u, 707u, 708u, 709u}) {
            DeviceInfo d;
            d.deviceId = id;
            // Types and addresses have to agree with Site: 701 is the only terminal of type 1, and
            // the last address byte is the ID less 700, so 709 is at 198.18.7.9.
            d.deviceType = id == 701 ? 1 : 4;
            d.ipAddress = inet_addr(("198.18.7." + std::to_string(id - 700)).c_str());
            d.port = 1470;
            DeviceSlot* slot = list.AddDevice(d);
            ASSERT_NE(slot, nullptr);
            // The slave gets no address or port of its own, so a read of 703 can reach it only
            // through what the list holds for 702.
            if (id == 702) {
                slot->slaveCount = 1;
                slot->slaves[0].parentId = 702;
                slot->slaves[0].deviceId = 703;
                slot->slaves[0].deviceType = 1;
            }
        }
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    }

    // A device's entry as the device file stores it (loading a list drops the log counts).
    DeviceInfo Listed(std::uint32_t id) {
        const Bytes file = test::ReadBytes(devices);
        // Walks whole slot records after the header. The bound guarantees kSlotRecordSize bytes
        // for the fixed-size span below and leaves out a shorter remainder.
        for (std::size_t at = kDeviceFileHeaderSize; at + kSlotRecordSize <= file.size();
             at += kSlotRecordSize) {
            const DeviceSlot slot = DecodeSlotRecord(
                std::span<const std::uint8_t, kSlotRecordSize>(file.data() + at, kSlotRecordSize));
            // Only main devices are compared, so asking for a slave such as 703 ends in the
            // failure below.
            if (slot.mainInfo.deviceId == id)
                return slot.mainInfo;
        }
        // This marks the test as failed without stopping it; the default entry returned next may
        // still satisfy the caller's own checks.
        ADD_FAILURE() << "device " << id << " not in the file";
        return {};
    }

    std::string LogFile(const std::string& name) { return (folder / name).string(); }
};

TEST_F(EventLogNet, ReadSavesTheLogAndShowGivesTheDoorRowsAsCsv) {
    // The capture has to run before the program starts and be stopped after it ends, or the count
    // request or the last batch could be missing from it.
    auto capture = CapturePc("tcp port 1470");
    const auto read = Orvane({"log", "read", "701", "--out", LogFile("x.log")});
    const auto wire = capture->StopTcp();
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.err.find("Device 701(8 records)"), std::string::npos) << read.err;
    // Device IDs are shown in hex: 701 is 2bd. The event at +3600 appears as 01:00:00, its UTC
    // time.
    EXPECT_NE(read.out.find("2024-03-10 01:00:00  2bd        Door Opened"), std::string::npos)
        << read.out;
    EXPECT_NE(read.out.find("Unknown: 38"), std::string::npos) << read.out;

    // Count, then batches of 3: the first asked for with 0, the next with 1.
    ASSERT_EQ(wire.size(), 1u);
    const auto requests = test::FramesOf(wire[0].fromClient);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].command, kCmdEventCount);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(requests[i].command, kCmdReadEvents16);
        EXPECT_EQ(requests[i].param, i == 1 ? 0 : 1);
        EXPECT_EQ(requests[i].deviceId, 701u);
    }

    ExpectLogFile(test::ReadBytes(LogFile("x.log")), 701, 1, test::EventLogBytes(16, kDoorLog));

    // The door category keeps codes 130, 132, 224 and 84 and drops 39, 38, 210 and 249. An
    // attendance value of 0xFFFF gives an empty T&A column, while 0x10 is written as 10, in hex
    // like the user and device IDs.
    const auto csv = Run({"log", "show", LogFile("x.log"), "--category", "door", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "Date,Device ID,Event,T&A Event,User ID,Event Code\r\n"
                       "2024-03-10 01:00:00,2bd,Door Opened,,1234,130\r\n"
                       "2024-03-10 03:00:00,2bd,Door Closed,,0,132\r\n"
                       "2024-03-10 23:59:59,1000,Held Open Alarm,10,abcdef,224\r\n"
                       "2024-03-11 01:00:00,2bd,Detect Input 0,,7,84\r\n");
    EXPECT_NE(csv.err.find("Device 701(8 records)"), std::string::npos) << csv.err;

    // One day on a UTC PC: inclusive at both ends, the next midnight included.
    std::vector<std::string> argv = {"env", "TZ=UTC0"};
    for (const auto& arg : CommandLine({"log", "show", LogFile("x.log"), "--from", "2024-03-10",
                                        "--to", "2024-03-10", "--csv"}))
        argv.push_back(arg);
    const auto day = test::RunInNamespace(bed_->PcNamespace(), argv);
    ASSERT_EQ(day.status, 0) << day.err;
    // One header line and six events, from +3600 up to +86400; those at +90000 and +90001 fall
    // outside the range.
    EXPECT_EQ(std::count(day.out.begin(), day.out.end(), '\n'), 1 + 6) << day.out;
}

TEST_F(EventLogNet, SlaveIsReadThroughItsParentAsJson) {
    auto capture = CapturePc("tcp port 1470");
    const auto r = Orvane({"--json", "log", "read", "703"});
    const auto wire = capture->StopTcp();
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output has to hold nothing but the JSON document, since any other text there makes
    // the parse throw and the test fail.
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["deviceId"], 703);
    EXPECT_EQ(doc["count"], 3);
    ASSERT_EQ(doc["rows"].size(), 3u);
    // Row 1 is the event at +200 seconds, hence 00:03:20. Its user 21 becomes the hex text 15 and
    // device 703 the text 2bf, while deviceId and eventCode stay plain numbers.
    EXPECT_EQ(doc["rows"][1], (nlohmann::json{{"date", "2024-03-10 00:03:20"},
                                              {"deviceId", 0x2bf},
                                              {"deviceIdText", "2bf"},
                                              {"event", "Identify Fail"},
                                              {"eventCode", 56},
                                              {"taEvent", "4"},
                                              {"userId", "15"}}));

    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].server, "198.18.7.2:1470"); // the parent's address and port
    const auto requests = test::FramesOf(wire[0].fromClient);
    ASSERT_EQ(requests.size(), 3u); // count, batch of 2, batch of 1
    for (const auto& f : requests)
        EXPECT_EQ(f.deviceId, 703u);
}

TEST_F(EventLogNet, LongRecordsKeepEveryByteInTheFile) {
    auto capture = CapturePc("tcp port 1470");
    const auto r = Orvane({"log", "read", "702", "--out", LogFile("long.log")});
    const auto wire = capture->StopTcp();
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(wire.size(), 1u);
    const auto requests = test::FramesOf(wire[0].fromClient);
    ASSERT_EQ(requests.size(), 4u); // count, then batches of 2, 2 and 1
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].command, kCmdReadEvents24);
        EXPECT_EQ(requests[i].param, i == 1 ? 0 : 1);
    }
    const Bytes file = test::ReadBytes(LogFile("long.log"));
    ExpectLogFile(file, 702, 4, test::EventLogBytes(24, kLongLog));
    // 228 + 120 = 348 bytes, which pins the 24-byte record size without relying on the helper that
    // built the expected records.
    EXPECT_EQ(file.size(), 228u + 5 * 24);
    // The device list keeps no logs: a read that changed nothing else leaves its file alone.
    EXPECT_EQ(Listed(702).logCount, 0);
}

TEST_F(EventLogNet, CountOfZeroAndTimesBeyond2038) {
    const auto empty = Orvane({"--json", "log", "read", "704"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    // An empty log is a success that still carries its rows field, as an empty array; only saving
    // it, below, is refused.
    EXPECT_EQ(nlohmann::json::parse(empty.out),
              (nlohmann::json{{"deviceId", 704}, {"count", 0}, {"rows", nlohmann::json::array()}}));
    EXPECT_NE(empty.err.find("Device 704(0 records)"), std::string::npos) << empty.err;
    const auto save = Orvane({"log", "read", "704", "--out", LogFile("empty.log")});
    EXPECT_EQ(save.status, 1);
    EXPECT_NE(save.err.find("Pleas read log records first!"), std::string::npos) << save.err;

    // Times from 3000000000 (2065): they compare as negative values, so only pickers in
    // 2038 to 2106 show them; their dates are the real ones.
    const auto late = Orvane({"--json", "log", "read", "709"});
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_TRUE(nlohmann::json::parse(late.out)["rows"].empty());
    // Both ends of this range lie past 2038-01-19, where signed 32-bit time runs out, and before
    // 2106-02-07, where unsigned time does. They are therefore negative as signed values too, and
    // the order among them is kept.
    const auto shown =
        Orvane({"--json", "log", "read", "709", "--from", "2038-01-20", "--to", "2106-02-06"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto rows = nlohmann::json::parse(shown.out)["rows"];
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows[0]["date"].get<std::string>().substr(0, 8), "2065-01-");
}

TEST_F(EventLogNet, HostileTerminalsEndWithTheMessage) {
    // The device file keeps no logs, so a failed read (which connected) leaves it as it was.
    const struct {
        std::uint32_t id;
        const char* what;
    } kCases[] = {
        {705, "refuses the count: the log as before"},
        {706, "sends empty batches for ever"},
        {707, "sends a batch larger than the room left"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto r = Orvane({"log", "read", std::to_string(c.id)});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Cannot read log records!"), std::string::npos) << r.err;
        // No rows may be printed for a read that fails, even where the terminal had already sent
        // records, as 707 does.
        EXPECT_EQ(r.out, "");
        const DeviceInfo listed = Listed(c.id);
        EXPECT_EQ(listed.logCount, 0);
        // The connection itself succeeded in these cases, so the flag for an unreachable device
        // must stay clear.
        EXPECT_EQ(listed.status & DEVICE_CANNOT_CONNECT, 0u);
    }
}

TEST_F(EventLogNet, NoConnectionSetsTheFlagUntilTheNextConnection) {
    const auto r = Orvane({"log", "read", "708"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot connect to the device!"), std::string::npos) << r.err;
    EXPECT_EQ(Listed(708).status & DEVICE_CANNOT_CONNECT, DEVICE_CANNOT_CONNECT);

    // Moved to a terminal that takes the connection but refuses the count: the read fails,
    // the flag is cleared all the same.
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    // Only the address changes; the entry keeps ID 708, so the second run works on the same device
    // and its flag can be looked up under the same ID.
    list.FindDevice(708)->ipAddress = inet_addr("198.18.7.5");
    ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    const auto again = Orvane({"log", "read", "708"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("Cannot read log records!"), std::string::npos) << again.err;
    EXPECT_EQ(Listed(708).status & DEVICE_CANNOT_CONNECT, 0u);
}

} // namespace
} // namespace orvane

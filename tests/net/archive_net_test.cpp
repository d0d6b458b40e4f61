// `orvane collect` over simulated terminals of both record sizes and a slave, then `orvane
// archive query`: the archive holds exactly the rows that `log show` gives of each terminal's
// own file, and a second collection adds nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "registry/device_file.h"
#include "support/event_records.h"
#include "support/temp_folder.h"
#include "tcp_bed.h"

namespace orvane {
namespace {

using test::Bytes;
using test::EventSpec;

// Builds three event logs whose size, times and codes follow from a few arguments, so the test can
// expect exact counts. Events makes the records, Site puts them in the simulator's description,
// and SetUp writes a matching device file so the commands know the terminals without a search. The
// test collects into an archive, reads the same logs into separate files, and compares the two as
// sorted CSV rows. It then checks order and origin in the JSON output and collects again. The ids,
// types and addresses in Site and SetUp have to agree.
constexpr std::uint32_t kDay = 1710028800; // 2024-03-10 00:00:00 UTC

// Returns n + 1 records, because the last is doubled at the end; n must be at least 1 for that.
// Times step by 60 seconds from `first`, and codes alternate 39, 130, 39.
nlohmann::json Events(std::size_t n, std::uint32_t first, std::uint32_t device, std::size_t size) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < n; ++i) {
        nlohmann::json r = {{"code", 39 + 91 * (i % 2)},
                            {"attendance", 0xFFFF},
                            {"time", first + 60 * i},
                            {"user", 0x100 + i},
                            {"device", device}};
        // Only the 24-byte records have these 8 further bytes, filled with the record's index so
        // that they differ from one record to the next.
        if (size == 24)
            r["tail"] = test::Hex(Bytes(8, static_cast<std::uint8_t>(i)));
        list.push_back(r);
    }
    // Two identical records of one second: both are real.
    list.push_back(list.back());
    return list;
}

std::string Site() {
    nlohmann::json site = {{"pc", "198.18.0.1/16"}};
    auto terminal = [](std::uint32_t id, int type, const std::string& ip) {
        return nlohmann::json{{"deviceId", id}, {"deviceType", type}, {"ip", ip}, {"host", "logs"}};
    };
    nlohmann::json t801 = terminal(801, 1, "198.18.8.1");
    // Batches smaller than the logs make each read take several rounds: 10 records by 4 end in a
    // short batch of 2, while the slave's 6 by 2 end on a full one.
    t801["batchSize"] = 4;
    t801["events"] = Events(9, kDay, 801, 16);
    nlohmann::json t802 = terminal(802, 4, "198.18.8.2");
    t802["batchSize"] = 3;
    // The offsets of 30 and 10 seconds interleave the three logs, so rows merely stored one
    // terminal after another would not come out in time order.
    t802["events"] = Events(7, kDay + 30, 802, 24);
    // The slave has no address of its own; it sits under 802, as in the device file that SetUp
    // writes.
    t802["slaves"] = {{{"deviceId", 803},
                       {"deviceType", 1},
                       {"batchSize", 2},
                       {"events", Events(5, kDay + 10, 803, 16)}}};
    site["terminals"] = {t801, t802};
    return site.dump();
}

// The data lines of a CSV, sorted: rows of one time across terminals have no order between
// them, so the two sides are compared as multisets.
std::vector<std::string> SortedRows(const std::string& csv) {
    std::vector<std::string> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // the caption line
    // Only the line feed is cut off; a carriage return before it stays in the row and takes part
    // in the comparison.
    while (std::getline(in, line))
        rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    return rows;
}

class ArchiveNet : public test::CliBedTest {
protected:
    ArchiveNet() : CliBedTest(Site()) {}

    void SetUp() override {
        CliBedTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        CDeviceList list;
        for (const std::uint32_t id : {801u, 802u}) {
            DeviceInfo d;
            d.deviceId = id;
            d.deviceType = id == 801 ? 1 : 4;
            d.ipAddress = inet_addr(("198.18.8." + std::to_string(id - 800)).c_str());
            d.port = 1470;
            DeviceSlot* slot = list.AddDevice(d);
            ASSERT_NE(slot, nullptr);
            if (id == 802) {
                // The slave is entered in its parent's slot before the file is saved; `collect
                // --all` and `log read 803` both depend on this entry.
                slot->slaveCount = 1;
                slot->slaves[0].parentId = 802;
                slot->slaves[0].deviceId = 803;
                slot->slaves[0].deviceType = 1;
            }
        }
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
        archive = (folder / "site.sqlite").string();
    }

    std::string archive;
};

TEST_F(ArchiveNet, CollectAllThenQueryEqualsTheUnionOfTheLogFiles) {
    const auto collect = Orvane({"collect", "--all", "--archive", archive});
    ASSERT_EQ(collect.status, 0) << collect.err;
    // One more than the n given to Events: 9 + 1, 7 + 1 and 5 + 1. Dropping the identical record
    // as a duplicate would give 9, 7 and 5 new.
    EXPECT_EQ(collect.out, "801  10 read  10 new\n802  8 read  8 new\n803  6 read  6 new\n");
    for (const char* id : {"801", "802", "803"})
        EXPECT_NE(collect.err.find(std::string("Reading the event log of Device ") + id + "."),
                  std::string::npos)
            << collect.err;

    std::vector<std::string> fromFiles;
    for (const char* id : {"801", "802", "803"}) {
        const std::string file = (folder / (std::string(id) + ".log")).string();
        const auto read = Orvane({"log", "read", id, "--out", file});
        ASSERT_EQ(read.status, 0) << read.err;
        const auto show = Run({"log", "show", file, "--csv"});
        ASSERT_EQ(show.status, 0) << show.err;
        const auto rows = SortedRows(show.out);
        fromFiles.insert(fromFiles.end(), rows.begin(), rows.end());
    }
    // Three sorted runs laid end to end are not sorted as a whole, so the union is sorted again.
    std::sort(fromFiles.begin(), fromFiles.end());
    // Guards the comparison below, which two equally incomplete sides would also pass.
    ASSERT_EQ(fromFiles.size(), 24u);

    const auto query = Run({"archive", "query", "--csv", "--archive", archive});
    ASSERT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.err, "Archive(24 records)\n");
    EXPECT_EQ(query.out.substr(0, query.out.find('\n')),
              "Date,Device ID,Event,T&A Event,User ID,Event Code\r");
    EXPECT_EQ(SortedRows(query.out), fromFiles);

    // In time order, each row with the terminal it was read from.
    const auto json = Run({"--json", "archive", "query", "--archive", archive});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc["rows"].size(), 24u);
    // Starts empty, which compares no greater than any text; equal dates are allowed because of
    // the doubled records.
    std::string previous;
    for (const auto& row : doc["rows"]) {
        EXPECT_LE(previous, row["date"].get<std::string>());
        previous = row["date"];
        EXPECT_EQ(row["terminal"].get<std::uint32_t>(), row["deviceId"].get<std::uint32_t>());
        // The text form is hexadecimal: 801 reads as 321.
        EXPECT_EQ(row["terminal"].get<std::uint32_t>(),
                  std::stoul(row["deviceIdText"].get<std::string>(), nullptr, 16));
    }

    // The same logs again add nothing.
    const auto again = Orvane({"collect", "--all", "--archive", archive, "--jobs", "1"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The read counts stay the same, so the logs are read in full again and the archive recognises
    // every row, including both of each identical pair.
    EXPECT_EQ(again.out, "801  10 read  0 new\n802  8 read  0 new\n803  6 read  0 new\n");
    const auto count = Run({"archive", "query", "--archive", archive, "--category", "door"});
    // Odd indexes carry 130: 4 of 801, 3 of 802 and 2 of 803. The doubled records have even
    // indexes, so they add none.
    EXPECT_EQ(count.err, "Archive(9 records)\n"); // code 130, every second record
}

} // namespace
} // namespace orvane

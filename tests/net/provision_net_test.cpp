// `orvane provision` against simulated terminals: a range handed out past an address a foreign
// host answers for, a plan file with partial columns, and a terminal that takes its write but
// misses the read-back. What a write changed is read from the simulator's stored records, laid
// out by hand: flags at 0 (server) and 1 (DHCP), the texts of the address at 4, the gateway at
// 20, the mask at 36 and the server at 52, the ports at 68 (command) and 70 (server).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <map>
#include <sstream>

#include "bed_test.h"
#include "registry/device_file.h"
#include "support/bytes.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

using test::Bytes;

std::string Text(const Bytes& record, std::size_t at) {
    std::string text;
    for (std::size_t i = at; i < at + 16 && record.at(i) != 0; ++i)
        text.push_back(static_cast<char>(record[i]));
    return text;
}

void PutText(Bytes& b, std::size_t at, const std::string& text) {
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(at),
              b.begin() + static_cast<std::ptrdiff_t>(at + 16), 0);
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Four terminals to address and, on 198.18.1.101, a host that does not answer the search but
// owns the address the range would give next. The PC's address lies in the range's /24 too, so
// a terminal that has moved there still reaches it.
const char* const kRangeSite = R"({"pc": "198.18.1.1/16", "terminals": [
    {"deviceId": 508001, "deviceType": 4, "ip": "198.18.8.1"},
    {"deviceId": 508002, "deviceType": 1, "ip": "198.18.8.2"},
    {"deviceId": 508003, "deviceType": 4, "ip": "198.18.8.3"},
    {"deviceId": 508004, "deviceType": 2, "ip": "198.18.8.4"},
    {"deviceId": 508099, "deviceType": 4, "ip": "198.18.1.101",
     "faults": {"silentSearch": true}}]})";

constexpr std::uint32_t kGone = 508005; // listed from an earlier visit; nothing answers for it

class ProvisionRangeNet : public test::CliBedTest {
protected:
    ProvisionRangeNet() : CliBedTest(kRangeSite) {}

    // The site searched into the device file, with the terminal that never answers added.
    void ListTheSite() {
        const auto search = Orvane({"search"});
        ASSERT_EQ(search.status, 0) << search.err;
        CDeviceList list;
        ASSERT_EQ(LoadDeviceFile(list, devices), 0);
        DeviceInfo gone = test::Device(kGone, 4);
        gone.ipAddress = inet_addr("198.18.8.5");
        gone.subnetMask = inet_addr("255.255.0.0");
        gone.port = 1470;
        gone.serverPort = 7005;
        gone.rs485Mode = -1;
        ASSERT_NE(list.AddDevice(gone), nullptr);
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    }

    std::vector<std::string> Range() const {
        return {"provision",    "--from", "198.18.1.100", "--mask", "255.255.255.0", "--gateway",
                "198.18.1.254", "508004", "508002",       "508001", "508003",        "508005"};
    }
};

TEST_F(ProvisionRangeNet, RangeSkipsATakenAddressAndASecondRunFinishesOnlyWhatFailed) {
    ListTheSite();
    const Bytes untouched = StoredRecord(508001);

    // The dry run prints the filled-in plan as a plan file and writes nothing.
    std::vector<std::string> dry = Range();
    dry.insert(dry.end(), {"--dry-run", "--csv"});
    const auto planned = Orvane(dry);
    ASSERT_EQ(planned.status, 0) << planned.err;
    const std::string plan = "id,ip,mask,gateway,port,dhcp,server,server_ip,server_port,rs485\r\n"
                             "508001,198.18.1.100,255.255.255.0,198.18.1.254,,,,,,\r\n"
                             "508002,198.18.1.102,255.255.255.0,198.18.1.254,,,,,,\r\n"
                             "508003,198.18.1.103,255.255.255.0,198.18.1.254,,,,,,\r\n"
                             "508004,198.18.1.104,255.255.255.0,198.18.1.254,,,,,,\r\n"
                             "508005,198.18.1.105,255.255.255.0,198.18.1.254,,,,,,\r\n";
    EXPECT_EQ(planned.out, plan);
    EXPECT_NE(planned.err.find("orvane: provision: 198.18.1.101 is taken; skipped\n"),
              std::string::npos)
        << planned.err;
    EXPECT_EQ(StoredRecord(508001), untouched);

    const auto first = Orvane(Range());
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_EQ(first.out, "Device      Result\n"
                         "508001      done\n"
                         "508002      done\n"
                         "508003      done\n"
                         "508004      done\n"
                         "508005      refused: 3 (no reply in time)\n");
    const std::pair<std::uint32_t, const char*> given[] = {{508001, "198.18.1.100"},
                                                           {508002, "198.18.1.102"},
                                                           {508003, "198.18.1.103"},
                                                           {508004, "198.18.1.104"}};
    std::map<std::uint32_t, Bytes> after;
    for (const auto& [id, address] : given) {
        SCOPED_TRACE(id);
        const Bytes record = StoredRecord(id);
        EXPECT_EQ(Text(record, 4), address);
        EXPECT_EQ(Text(record, 20), "198.18.1.254");
        EXPECT_EQ(Text(record, 36), "255.255.255.0");
        after[id] = record;
    }
    // The foreign host's record is left alone.
    EXPECT_EQ(Text(StoredRecord(508099), 4), "198.18.1.101");
    // The list holds the new addresses.
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    EXPECT_EQ(list.FindDevice(508002)->ipAddress, inet_addr("198.18.1.102"));
    EXPECT_EQ(list.FindDevice(kGone)->ipAddress, inet_addr("198.18.8.5"));

    // Again, with a report: only the one that failed is tried.
    std::vector<std::string> again = Range();
    const auto report = folder / "result.csv";
    again.insert(again.end(), {"--report", report.string()});
    const auto second = Orvane(again);
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_EQ(second.out, "Device      Result\n"
                          "508001      unchanged\n"
                          "508002      unchanged\n"
                          "508003      unchanged\n"
                          "508004      unchanged\n"
                          "508005      refused: 3 (no reply in time)\n");
    const std::string writing = "Writing the network settings of Device ";
    EXPECT_NE(second.err.find(writing + "508005."), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find(writing), second.err.rfind(writing)) << second.err;
    for (const auto& [id, address] : given)
        EXPECT_EQ(StoredRecord(id), after[id]) << id;
    EXPECT_EQ(ReadFile(report),
              "id,result,code,reason,ip,mask,gateway,port,dhcp,server,server_ip,server_port,"
              "rs485\r\n"
              "508001,unchanged,,,198.18.1.100,255.255.255.0,198.18.1.254,1470,off,off,0.0.0.0,"
              "7005,\r\n"
              "508002,unchanged,,,198.18.1.102,255.255.255.0,198.18.1.254,1470,off,off,0.0.0.0,"
              "7005,\r\n"
              "508003,unchanged,,,198.18.1.103,255.255.255.0,198.18.1.254,1470,off,off,0.0.0.0,"
              "7005,\r\n"
              "508004,unchanged,,,198.18.1.104,255.255.255.0,198.18.1.254,1470,off,off,0.0.0.0,"
              "7005,\r\n"
              "508005,refused,3,no reply in time,198.18.8.5,255.255.0.0,0.0.0.0,1470,off,off,"
              "0.0.0.0,7005,\r\n");

    // The plan the dry run printed, fed back, finds the same.
    WriteFile(folder / "site.csv", plan);
    const auto fromPlan = Orvane({"provision", "--plan", (folder / "site.csv").string()});
    EXPECT_EQ(fromPlan.status, 1) << fromPlan.err;
    EXPECT_EQ(fromPlan.out, second.out);
}

// Three terminals with their gateway set; a plan that names some fields of some of them.
const char* const kPlanSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 508011, "deviceType": 4, "ip": "198.18.8.11", "gateway": "198.18.0.254"},
    {"deviceId": 508012, "deviceType": 1, "ip": "198.18.8.12", "gateway": "198.18.0.254"},
    {"deviceId": 508013, "deviceType": 2, "ip": "198.18.8.13", "gateway": "198.18.0.254"}]})";

class ProvisionPlanNet : public test::CliBedTest {
protected:
    ProvisionPlanNet() : CliBedTest(kPlanSite) {}
};

TEST_F(ProvisionPlanNet, EmptyCellsKeepTheTerminalsValues) {
    // 508013 is not listed yet: it is searched for first.
    const auto search = Orvane({"search"});
    ASSERT_EQ(search.status, 0) << search.err;
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    ASSERT_EQ(list.DeleteDevice(508013), 0);
    ASSERT_EQ(SaveDeviceFile(list, devices), 0);

    Bytes first = StoredRecord(508011);
    Bytes second = StoredRecord(508012);
    const Bytes third = StoredRecord(508013);
    WriteFile(folder / "plan.csv", "id,ip,mask,gateway,port,server,server_ip,server_port\r\n"
                                   "508011,198.18.8.51,,,,,,\r\n"
                                   "508012,,,,1471,on,198.18.0.60,7300\r\n"
                                   "0x7C06D,,,,,,,\r\n");
    const auto run = Orvane({"provision", "--plan", (folder / "plan.csv").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Device      Result\n"
                       "508011      done\n"
                       "508012      done\n"
                       "508013      unchanged\n");
    // The plan, on stderr: only the fields that change.
    EXPECT_NE(run.err.find("508011      ip           198.18.8.11      198.18.8.51\n"
                           "508012      port         1470             1471\n"
                           "            server       off              on\n"
                           "            server_ip    0.0.0.0          198.18.0.60\n"
                           "            server_port  7005             7300\n"
                           "508013      unchanged\n"),
              std::string::npos)
        << run.err;

    PutText(first, 4, "198.18.8.51");
    EXPECT_EQ(StoredRecord(508011), first);
    second[0] = 1;
    PutText(second, 52, "198.18.0.60");
    test::Put16(second, 68, 1471);
    test::Put16(second, 70, 7300);
    EXPECT_EQ(StoredRecord(508012), second);
    EXPECT_EQ(StoredRecord(508013), third);
}

// A plan that cannot work is refused whole, with the line and column, before anything is sent.
TEST_F(ProvisionPlanNet, RefusedPlanWritesNothing) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    const Bytes before = StoredRecord(508011);
    WriteFile(folder / "plan.csv", "id,ip\n508011,198.18.8.61\n508012,198.18.8.61\n");
    const auto run = Orvane({"provision", "--plan", (folder / "plan.csv").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orvane: provision: line 3, column 2 (ip), Device 508012: IP address "
                       "198.18.8.61 is planned for Device 508011 too\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(StoredRecord(508011), before);
}

// A terminal that answers the write and then nothing for longer than the read-back waits (two
// reads of 3 seconds).
class ProvisionReadBackNet : public test::CliBedTest {
protected:
    ProvisionReadBackNet()
        : CliBedTest(R"({"pc": "198.18.0.1/16", "terminals": [
              {"deviceId": 508021, "deviceType": 4, "ip": "198.18.8.21",
               "faults": {"silentAfterWriteMs": 10000}}]})") {}
};

TEST_F(ProvisionReadBackNet, WrittenButNotVerifiedFailsWithAWarning) {
    ASSERT_EQ(Orvane({"search"}).status, 0);
    WriteFile(folder / "plan.csv", "id,server_port\n508021,7200\n");
    const auto run = Orvane({"provision", "--plan", (folder / "plan.csv").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "Device      Result\n"
                       "508021      written, not verified\n");
    EXPECT_NE(run.err.find("orvane: warning: Device 508021 took the settings but did not answer "
                           "when they were read back; refresh it later\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(test::Get16(StoredRecord(508021), 70), 7200);
    // The list holds what was written.
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    EXPECT_EQ(list.FindDevice(508021)->serverPort, 7200);
}

} // namespace
} // namespace orvane

// The search over every adapter of the PC (`--local all`), run as the `orvane` program on the PC
// side of a bed whose PC has two adapters: on two segments, and both on one segment.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bed_test.h"
#include "core/ipv4_text.h"
#include "discovery/adapter_search.h"
#include "registry/device_file.h"
#include "support/bytes.h"

namespace orvane {
namespace {

constexpr std::uint32_t kOnFirst = 401001;  // on the segment of eth0 (198.18.0.1)
constexpr std::uint32_t kOnSecond = 401002; // on the segment of eth1 (198.19.0.1)

std::vector<std::uint32_t> ListedIds(const nlohmann::json& devices) {
    std::vector<std::uint32_t> ids;
    for (const auto& d : devices)
        ids.push_back(d["deviceId"].get<std::uint32_t>());
    return ids;
}

std::vector<nlohmann::json> WarningsOfKind(const nlohmann::json& doc, const std::string& kind) {
    std::vector<nlohmann::json> found;
    for (const auto& w : doc["warnings"]) {
        if (w["kind"] == kind)
            found.push_back(w);
    }
    return found;
}

class TwoSegmentsNet : public test::CliBedTest {
protected:
    TwoSegmentsNet()
        : CliBedTest(R"({"pc": "198.18.0.1/16", "pc2": "198.19.0.1/16", "terminals": [
              {"deviceId": 401001, "deviceType": 1, "ip": "198.18.4.1", "mask": "255.255.0.0"},
              {"deviceId": 401002, "deviceType": 4, "ip": "198.19.4.2", "mask": "255.255.0.0",
               "segment": 2}]})") {}
};

TEST_F(TwoSegmentsNet, AllAdaptersFindBothSegmentsAndASetGoesThroughTheSecond) {
    // One adapter alone finds only its own segment.
    const auto one = Orvane({"--local", "198.18.0.1", "--json", "search"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(ListedIds(nlohmann::json::parse(one.out)["devices"]),
              std::vector<std::uint32_t>{kOnFirst});

    const auto all = Orvane({"--local", "all", "--json", "search"});
    ASSERT_EQ(all.status, 0) << all.err;
    const auto doc = nlohmann::json::parse(all.out);
    EXPECT_EQ(ListedIds(doc["devices"]), (std::vector<std::uint32_t>{kOnFirst, kOnSecond}));
    EXPECT_TRUE(WarningsOfKind(doc, "several-adapters").empty()) << all.out;
    for (const auto& d : doc["devices"])
        EXPECT_EQ(d["status"], 0) << d; // both read through their own adapter

    // Two adapters in use: the table shows each device's in a column after Status.
    const auto table = Orvane({"list"});
    ASSERT_EQ(table.status, 0) << table.err;
    const std::string header = table.out.substr(0, table.out.find('\n'));
    EXPECT_TRUE(header.ends_with("Adapter")) << table.out;
    EXPECT_NE(table.out.find("  198.19.0.1\n"), std::string::npos) << table.out;

    // The device file keeps the adapter each was found through.
    CDeviceList list;
    ASSERT_EQ(LoadDeviceFile(list, devices), 0);
    EXPECT_EQ(FormatIpv4(list.FindDevice(kOnFirst)->foundThrough), "198.18.0.1");
    EXPECT_EQ(FormatIpv4(list.FindDevice(kOnSecond)->foundThrough), "198.19.0.1");

    // A later command, in a process of its own, reaches the terminal through the second adapter.
    const auto set = Orvane({"--local", "all", "set", "401002", "--server-port", "7300"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err.find("did not answer"), std::string::npos) << set.err; // read back too
    EXPECT_EQ(test::Get16(StoredRecord(kOnSecond), 70), 7300);
    const auto refresh = Orvane({"--local", "all", "refresh"});
    EXPECT_EQ(refresh.status, 0) << refresh.err;

    // Read through the first adapter, the terminal on the second segment does not answer.
    const auto wrong = Orvane({"--local", "198.18.0.1", "refresh"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("orvane: Device 401002 did not answer"), std::string::npos)
        << wrong.err;
    EXPECT_EQ(wrong.err.find("Device 401001 did not answer"), std::string::npos) << wrong.err;
}

TEST_F(TwoSegmentsNet, AWatchOverEveryAdapterSeesBothSegments) {
    const auto watch =
        StartRun({"--devices", devices, "--local", "all", "--json", "watch", "--interval", "5"});
    ASSERT_TRUE(watch->Started());
    std::vector<std::uint32_t> appeared;
    test::WaitUntil(
        [&] {
            appeared.clear();
            std::istringstream lines(watch->OutSoFar());
            for (std::string line; std::getline(lines, line);) {
                const auto event = nlohmann::json::parse(line, nullptr, false);
                if (!event.is_discarded() && event["event"] == "appeared")
                    appeared.push_back(event["deviceId"].get<std::uint32_t>());
            }
            return appeared.size() >= 2 || !watch->Running();
        },
        test::kProgramBound);
    std::sort(appeared.begin(), appeared.end());
    EXPECT_EQ(appeared, (std::vector<std::uint32_t>{kOnFirst, kOnSecond})) << watch->ErrSoFar();
    kill(watch->Pid(), SIGTERM);
    const auto run = watch->Finish(test::kProgramBound);
    EXPECT_EQ(run.status, 143) << run.err;

    // Each read through the adapter it answered on, which the list keeps.
    const auto list = Orvane({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto listed = nlohmann::json::parse(list.out)["devices"];
    ASSERT_EQ(listed.size(), 2u) << list.out;
    for (const auto& d : listed) {
        EXPECT_EQ(d["adapter"], d["deviceId"] == kOnFirst ? "198.18.0.1" : "198.19.0.1") << d;
        EXPECT_EQ(d["status"], 0) << d;
    }
}

TEST_F(TwoSegmentsNet, OneCallSearchesEveryAdapterAtOnce) {
    EnterPc();
    std::vector<Adapter> adapters;
    ASSERT_EQ(EnumerateAdapters(adapters), 0);
    CDeviceList list;
    int replies = 0;
    ASSERT_EQ(SearchAllAdapters(list, adapters, replies), 0);
    EXPECT_EQ(replies, 2);
    ASSERT_NE(list.FindDevice(kOnFirst), nullptr);
    ASSERT_NE(list.FindDevice(kOnSecond), nullptr);
    EXPECT_EQ(FormatIpv4(list.FindDevice(kOnFirst)->foundThrough), "198.18.0.1");
    EXPECT_EQ(FormatIpv4(list.FindDevice(kOnSecond)->foundThrough), "198.19.0.1");
}

TEST_F(TwoSegmentsNet, InterfacesTellWhereASearchCanRun) {
    const auto r = Run({"--local", "all", "interfaces"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "* 198.18.0.1  eth0  can search\n* 198.19.0.1  eth1  can search\n");

    // An adapter without link cannot search; the other still can.
    ASSERT_EQ(test::RunCommand("ip -n " + bed_->Namespace("br") + " link set pc2 down"), 0);
    const auto json = Run({"--json", "interfaces"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc.size(), 2u) << json.out;
    EXPECT_EQ(doc[0]["canSearch"], true);
    EXPECT_EQ(doc[1]["adapter"], "eth1");
    EXPECT_EQ(doc[1]["canSearch"], false);
    EXPECT_EQ(doc[1]["problem"], "no link");
}

class SharedSegmentNet : public test::CliBedTest {
protected:
    SharedSegmentNet()
        : CliBedTest(R"({"pc": "198.18.0.1/16", "pc2": "198.19.0.1/16", "pc2Segment": 1,
              "terminals": [
              {"deviceId": 402001, "deviceType": 1, "ip": "198.18.4.10", "mask": "255.255.0.0"}
              ]})") {}
};

TEST_F(SharedSegmentNet, ATerminalHeardOnBothAdaptersIsListedOnceWithAWarning) {
    const auto all = Orvane({"--local", "all", "--json", "search"});
    ASSERT_EQ(all.status, 0) << all.err;
    const auto doc = nlohmann::json::parse(all.out);
    EXPECT_EQ(ListedIds(doc["devices"]), std::vector<std::uint32_t>{402001});
    const auto warnings = WarningsOfKind(doc, "several-adapters");
    ASSERT_EQ(warnings.size(), 1u) << all.out;
    EXPECT_EQ(warnings[0]["ids"], nlohmann::json::array({402001}));
    EXPECT_NE(warnings[0]["text"].get<std::string>().find("eth0 198.18.0.1 and eth1 198.19.0.1"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(all.err.find("answers on two adapters"), std::string::npos) << all.err;
}

} // namespace
} // namespace orvane

// The warnings about a site after `orvane search`: a simulated site built to have each
// problem gives each warning, on stderr and in the JSON document, and a clean site none.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <map>
#include <nlohmann/json.hpp>

#include "bed_test.h"
#include "registry/device_file.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

using test::RunCommand;
using test::ShellQuote;

constexpr std::uint32_t kSharedA = 0x30010001, kSharedB = 0x30010002, kOtherSubnet = 0x30010003,
                        kBadGateway = 0x30010004, kOnPcAddress = 0x30010005, kNoLease = 0x30010006;

// Two terminals on 198.18.1.10, one on 198.19.5.5/24, one whose gateway lies outside its /16,
// one on 198.18.0.2, which the test gives the PC as a second address.
const char kProblemSite[] = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 805371905, "ip": "198.18.1.10", "mask": "255.255.0.0", "gateway": "198.18.0.254"},
  {"deviceId": 805371906, "ip": "198.18.1.10", "mask": "255.255.0.0", "gateway": "198.18.0.254"},
  {"deviceId": 805371907, "ip": "198.19.5.5", "mask": "255.255.255.0", "gateway": "198.19.5.254"},
  {"deviceId": 805371908, "ip": "198.18.1.20", "mask": "255.255.0.0", "gateway": "198.19.0.254"},
  {"deviceId": 805371909, "ip": "198.18.0.2", "mask": "255.255.0.0", "gateway": "198.18.0.254"}
]})";

const char kCleanSite[] = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 805371905, "ip": "198.18.1.10", "mask": "255.255.0.0", "gateway": "198.18.0.254"},
  {"deviceId": 805371906, "ip": "198.18.1.11", "mask": "255.255.0.0", "dhcp": true},
  {"deviceId": 805371910, "ip": "169.254.10.1", "mask": "255.255.0.0"}
]})";

class SiteNet : public test::CliBedTest {
protected:
    // The kind of each warning with its device IDs, sorted, and the number of warning lines.
    struct Seen {
        std::map<std::string, std::vector<std::uint32_t>> kinds;
        std::size_t lines = 0;
    };

    Seen Search() {
        const auto run = Orvane({"--json", "search"});
        EXPECT_EQ(run.status, 0) << run.err;
        const auto doc = nlohmann::json::parse(run.out);
        EXPECT_TRUE(doc.at("devices").is_array()) << run.out;
        Seen seen;
        for (const auto& w : doc.at("warnings")) {
            auto ids = w.at("ids").get<std::vector<std::uint32_t>>();
            std::sort(ids.begin(), ids.end());
            EXPECT_FALSE(w.at("text").get<std::string>().empty());
            EXPECT_FALSE(w.at("advice").get<std::string>().empty());
            const auto kind = w.at("kind").get<std::string>();
            EXPECT_EQ(seen.kinds.count(kind), 0u) << "one warning of each kind expected: " << kind;
            seen.kinds[kind] = ids;
        }
        for (std::size_t at = 0; (at = run.err.find("orvane: warning: ", at)) != std::string::npos;
             ++at)
            ++seen.lines;
        return seen;
    }
};

TEST_F(SiteNet, EachProblemOfTheSiteGivesItsWarning) {
    Start(kProblemSite);
    // The PC gets the address of one terminal as its second; it takes that terminal's replies
    // although they come from an address of its own.
    const std::string pc = ShellQuote(bed_->PcNamespace());
    ASSERT_EQ(RunCommand("ip -n " + pc + " addr add 198.18.0.2/16 dev eth0"), 0);
    ASSERT_EQ(RunCommand("ip netns exec " + pc +
                         " sysctl -qw net.ipv4.conf.all.accept_local=1"
                         " net.ipv4.conf.eth0.accept_local=1"),
              0);

    // A terminal kept in the file from an earlier visit, DHCP on and never given an address:
    // a search cannot find one (its list address is where its reply came from).
    CDeviceList saved;
    DeviceInfo noLease = test::Device(kNoLease);
    noLease.dhcp = 1;
    saved.AddDevice(noLease);
    ASSERT_EQ(SaveDeviceFile(saved, devices), 0);

    const Seen seen = Search();
    const std::map<std::string, std::vector<std::uint32_t>> expected = {
        {"duplicate-address", {kSharedA, kSharedB}}, {"pc-address", {kOnPcAddress}},
        {"outside-subnets", {kOtherSubnet}},         {"gateway-outside-subnet", {kBadGateway}},
        {"dhcp-without-address", {kNoLease}},
    };
    EXPECT_EQ(seen.kinds, expected);
    EXPECT_EQ(seen.lines, expected.size());
}

TEST_F(SiteNet, CleanSiteGivesNoWarnings) {
    Start(kCleanSite);
    const Seen seen = Search();
    EXPECT_TRUE(seen.kinds.empty());
    EXPECT_EQ(seen.lines, 0u);

    // The table keeps its columns; the warnings would only be on stderr.
    const auto run = Orvane({"refresh"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("ID", 0), 0u) << run.out;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
}

} // namespace
} // namespace orvane

// `orvane --json watch` against a simulated site while the bed changes it from outside: a
// terminal's link goes down and comes up again, another terminal's port is set by a second
// program on another address of the PC. The events arrive in order, each once, as JSON Lines;
// SIGTERM ends the watch with 143 and the device file keeps what it learnt.

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "bed_test.h"

namespace orvane {
namespace {

constexpr auto kBound = test::kProgramBound; // only against a hang

const char kSite[] = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 806000001, "ip": "198.18.6.1", "mask": "255.255.0.0"},
  {"deviceId": 806000002, "ip": "198.18.6.2", "mask": "255.255.0.0"}
]})";

class WatchNet : public test::CliBedTest {
protected:
    WatchNet() : CliBedTest(kSite) {}

    // The namespace of the terminal host that carries `address`.
    std::string HostOf(const std::string& address) const {
        std::string names;
        EXPECT_EQ(test::RunCommand("ip netns list", &names, false), 0);
        std::istringstream list(names);
        for (std::string ns; list >> ns;) {
            if (ns.rfind(bed_->Namespace("h"), 0) != 0)
                continue;
            std::string out;
            if (test::RunCommand("ip -n " + ns + " -4 -o addr show dev eth0", &out) == 0 &&
                out.find(" inet " + address + "/") != std::string::npos)
                return ns;
        }
        ADD_FAILURE() << "no host carries " << address;
        return {};
    }

    void Link(const std::string& address, bool up) const {
        const std::string ns = HostOf(address);
        ASSERT_EQ(test::RunCommand("ip -n " + ns + " link set eth0 " + (up ? "up" : "down")), 0);
        if (up) {
            ASSERT_EQ(test::RunCommand("ip -n " + ns + " route replace default dev eth0"), 0);
        }
    }

    // The events printed so far, one JSON object a line.
    static std::vector<nlohmann::json> Events(const test::RunningProgram& p) {
        std::vector<nlohmann::json> events;
        std::istringstream lines(p.OutSoFar());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.front() == '{')
                events.push_back(nlohmann::json::parse(line));
        }
        return events;
    }

    // Waits until `count` events have been printed (or the program ended).
    static std::vector<nlohmann::json> WaitForEvents(const test::RunningProgram& p,
                                                     std::size_t count) {
        test::WaitUntil([&] { return Events(p).size() >= count || !p.Running(); }, kBound);
        return Events(p);
    }

    static std::string Line(const nlohmann::json& e) {
        return e["event"].get<std::string>() + " " + std::to_string(e["deviceId"].get<long>());
    }
};

TEST_F(WatchNet, EventsArriveInOrderWhileTheSiteChanges) {
    const auto watch = StartRun({"--devices", devices, "--local", "198.18.0.1", "--json", "watch",
                                 "--interval", "5", "--offline-after", "2"});
    ASSERT_TRUE(watch->Started());

    auto events = WaitForEvents(*watch, 2);
    ASSERT_EQ(events.size(), 2u) << watch->ErrSoFar();
    // The first search's replies, in the order they arrived.
    std::set<std::string> appeared = {Line(events[0]), Line(events[1])};
    EXPECT_EQ(appeared, (std::set<std::string>{"appeared 806000001", "appeared 806000002"}));
    EXPECT_EQ(events[0]["address"],
              events[0]["deviceId"] == 806000001 ? "198.18.6.1" : "198.18.6.2");
    // ISO 8601 with the offset, and the ID as a number.
    EXPECT_TRUE(std::regex_match(events[0]["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << events[0]["time"];
    EXPECT_TRUE(events[0]["deviceId"].is_number());

    // The first terminal's cable pulled: offline after two missed searches, then back.
    Link("198.18.6.1", false);
    events = WaitForEvents(*watch, 3);
    ASSERT_EQ(events.size(), 3u) << watch->ErrSoFar();
    EXPECT_EQ(Line(events[2]), "offline 806000001");
    EXPECT_TRUE(events[2]["offlineSince"].is_string());
    EXPECT_TRUE(events[2]["lastSeen"].is_string());
    Link("198.18.6.1", true);
    events = WaitForEvents(*watch, 4);
    ASSERT_EQ(events.size(), 4u) << watch->ErrSoFar();
    EXPECT_EQ(Line(events[3]), "back 806000001");

    // Another program, from a second address of the PC, sets the second terminal's port.
    ASSERT_EQ(test::RunCommand("ip -n " + bed_->PcNamespace() +
                               " addr add 198.18.0.2/16 dev eth0 noprefixroute"),
              0);
    const std::string other = (folder / "other.devinfo").string();
    const auto search = Run({"--devices", other, "--local", "198.18.0.2", "search"});
    ASSERT_EQ(search.status, 0) << search.err;
    const auto set =
        Run({"--devices", other, "--local", "198.18.0.2", "set", "806000002", "--port", "1471"});
    ASSERT_EQ(set.status, 0) << set.err;

    events = WaitForEvents(*watch, 5);
    ASSERT_EQ(events.size(), 5u) << watch->ErrSoFar();
    EXPECT_EQ(Line(events[4]), "changed 806000002");
    EXPECT_EQ(events[4]["changes"],
              nlohmann::json::parse(R"([{"field": "port", "old": "1470", "new": "1471"}])"));

    kill(watch->Pid(), SIGTERM);
    const auto run = watch->Finish(kBound);
    EXPECT_EQ(run.status, 143) << run.err;
    // Nothing was told twice, and nothing came after.
    EXPECT_EQ(Events(*watch).size(), 5u) << run.out;

    // The device file took what the watch learnt.
    const auto list = Orvane({"--json", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto document = nlohmann::json::parse(list.out);
    ASSERT_EQ(document["devices"].size(), 2u) << list.out;
    // Listed in the order the first search's replies arrived.
    for (const auto& device : document["devices"])
        EXPECT_EQ(device["port"], device["deviceId"] == 806000002 ? 1471 : 1470) << device;
}

} // namespace
} // namespace orvane

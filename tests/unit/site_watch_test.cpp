// A site watched on virtual time against a scripted site: which events each cycle brings
// (appeared, offline after exactly N misses, back, changed fields, address conflicts), that
// none is repeated, the state kept per device, the interval of the watch loop, and what the
// list takes from the watch.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "discovery/site_watch.h"
#include "support/device_fixtures.h"
#include "support/recording_host.h"
#include "support/virtual_clock.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

std::uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// A terminal of the scripted site: what its search reply and its settings read give.
struct SiteTerminal {
    bool online = true;
    std::uint16_t type = 1;
    const char* ip = "198.18.1.1";
    std::uint16_t port = 1470;
    const char* mask = "255.255.0.0";
    const char* gateway = "198.18.0.254";
    std::int32_t serverPort = 7005;
};

// The site a watch sees: the search lists the online terminals in ID order (after the
// 5-second window on the virtual clock) and a read gives a terminal's settings.
struct ScriptedSite {
    std::map<std::uint32_t, SiteTerminal> terminals;
    const test::VirtualClock& clock;
    int searchCode = 0;
    std::vector<std::uint32_t> reads;

    WatchSteps Steps() {
        WatchSteps steps;
        steps.search = [this](SearchResults& results) {
            if (searchCode != 0)
                return searchCode;
            clock.Pause(5s);
            for (const auto& [id, t] : terminals) {
                if (!t.online)
                    continue;
                SearchEntry& e = results.entries[results.count++];
                e.deviceId = id;
                e.deviceType = t.type;
                e.address = Ip(t.ip);
                e.port = t.port;
            }
            return 0;
        };
        steps.read = [this](DeviceInfo& d) {
            reads.push_back(d.deviceId);
            const auto it = terminals.find(d.deviceId);
            if (it == terminals.end() || !it->second.online) {
                d.status |= DEVICE_CANNOT_READ_CONFIG;
                return kDiscoveryNoReply;
            }
            const SiteTerminal& t = it->second;
            d.port = t.port;
            d.subnetMask = Ip(t.mask);
            d.gateway = Ip(t.gateway);
            d.dhcp = 0;
            d.serverMode = 0;
            d.serverPort = t.serverPort;
            d.status &= ~DEVICE_CANNOT_READ_CONFIG;
            return 0;
        };
        return steps;
    }
};

// The wall clock of the tests: a fixed day plus the virtual time.
WallTime Epoch() {
    return WallTime(std::chrono::seconds(1'797'000'000));
}

// "kind id" and, for a change, each "field old>new"; for a conflict, every ID.
std::string EventLine(const WatchEvent& e) {
    std::string line = std::string(WatchEventName(e.kind)) + " " + std::to_string(e.deviceId);
    for (const WatchFieldChange& c : e.changes)
        line += " " + std::string(c.field) + " " + c.oldValue + ">" + c.newValue;
    if (e.kind == WatchEventKind::AddressConflict) {
        line += " at " + std::string(inet_ntoa(in_addr{e.address}));
        for (const std::uint32_t id : e.deviceIds)
            line += " " + std::to_string(id);
    }
    return line;
}

class SiteWatchTest : public ::testing::Test {
protected:
    SiteWatchTest() {
        site.terminals[101] = {.ip = "198.18.1.1"};
        site.terminals[102] = {.ip = "198.18.1.2"};
        site.terminals[103] = {.ip = "198.18.1.3"};
        // 101 is listed as read; 104 is listed and never answers.
        test::Fill(list, {{101}, {104}});
        DeviceInfo& listed = list.Slots()[0].mainInfo;
        listed.ipAddress = Ip("198.18.1.1");
        listed.deviceType = 1;
        listed.port = 1470;
        listed.subnetMask = Ip("255.255.0.0");
        listed.gateway = Ip("198.18.0.254");
        listed.serverPort = 7005;
        list.Slots()[1].mainInfo.ipAddress = Ip("198.18.1.4");
    }

    SiteWatch MakeWatch(int offlineAfter = 3) {
        SiteWatch watch(site.Steps(), {offlineAfter}, clock,
                        [this] { return Epoch() + clock.Elapsed(); });
        watch.Seed(list);
        return watch;
    }

    std::vector<std::string> Cycle(SiteWatch& watch) {
        std::vector<std::string> lines;
        for (const WatchEvent& e : watch.RunCycle(host).events)
            lines.push_back(EventLine(e));
        return lines;
    }

    static const WatchedDevice& State(const std::vector<WatchedDevice>& devices, std::uint32_t id) {
        for (const WatchedDevice& d : devices) {
            if (d.deviceId == id)
                return d;
        }
        throw std::runtime_error("device not watched");
    }

    test::VirtualClock clock;
    ScriptedSite site{{}, clock, 0, {}};
    CDeviceList list;
    RecordingHost host;
};

// One site through a script of cycles: what is done to it before each cycle, and exactly the
// events that cycle must bring.
TEST_F(SiteWatchTest, ScriptedSiteBringsEachEventOnce) {
    struct Step {
        const char* what;
        std::function<void(ScriptedSite&)> change;
        std::vector<std::string> events;
    };
    const auto nothing = [](ScriptedSite&) {};
    const Step script[] = {
        {"first search: the unlisted ones appear", nothing, {"appeared 102", "appeared 103"}},
        {"102 unplugged", [](ScriptedSite& s) { s.terminals[102].online = false; }, {}},
        {"104 never answered: third miss", nothing, {"offline 104"}},
        {"102's third miss", nothing, {"offline 102"}},
        {"offline is not repeated", nothing, {}},
        {"102 back, 103 changes port and gateway",
         [](ScriptedSite& s) {
             s.terminals[102].online = true;
             s.terminals[103].port = 1471;
             s.terminals[103].gateway = "198.18.0.1";
         },
         {"back 102", "changed 103 port 1470>1471 gateway 198.18.0.254>198.18.0.1"}},
        {"quiet", nothing, {}},
        {"a gateway change alone does not show in the search reply",
         [](ScriptedSite& s) { s.terminals[103].gateway = "198.18.0.2"; },
         {}},
        {"103 takes 101's address",
         [](ScriptedSite& s) { s.terminals[103].ip = "198.18.1.1"; },
         {"changed 103 ipAddress 198.18.1.3>198.18.1.1 gateway 198.18.0.1>198.18.0.2",
          "address-conflict 101 at 198.18.1.1 101 103"}},
        {"the conflict is not repeated", nothing, {}},
        {"103 leaves the address",
         [](ScriptedSite& s) { s.terminals[103].ip = "198.18.1.3"; },
         {"changed 103 ipAddress 198.18.1.1>198.18.1.3"}},
        {"a conflict that comes again is told again",
         [](ScriptedSite& s) { s.terminals[103].ip = "198.18.1.1"; },
         {"changed 103 ipAddress 198.18.1.3>198.18.1.1",
          "address-conflict 101 at 198.18.1.1 101 103"}},
        {"101 unplugged while in conflict, 102 changes while away",
         [](ScriptedSite& s) {
             s.terminals[101].online = false;
             s.terminals[102].online = false;
         },
         {}},
        {"", [](ScriptedSite& s) { s.terminals[102].serverPort = 7010; }, {}},
        {"both offline", nothing, {"offline 101", "offline 102"}},
        {"102 back with its change, 101 back into the conflict",
         [](ScriptedSite& s) {
             s.terminals[101].online = true;
             s.terminals[102].online = true;
         },
         {"back 101", "back 102", "changed 102 serverPort 7005>7010",
          "address-conflict 101 at 198.18.1.1 101 103"}},
    };

    SiteWatch watch = MakeWatch(3);
    for (const Step& step : script) {
        SCOPED_TRACE(step.what);
        step.change(site);
        EXPECT_EQ(Cycle(watch), step.events);
    }
}

TEST_F(SiteWatchTest, OfflineAfterExactlyNMissedSearches) {
    for (const int n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        site.terminals = {{201, {.ip = "198.18.2.1"}}};
        list.ReplaceAll({});
        SiteWatch watch = MakeWatch(n);
        ASSERT_EQ(Cycle(watch), std::vector<std::string>{"appeared 201"});
        site.terminals[201].online = false;
        for (int miss = 1; miss < n; ++miss) {
            EXPECT_EQ(Cycle(watch), std::vector<std::string>{}) << "miss " << miss;
            EXPECT_TRUE(State(watch.Devices(), 201).online);
        }
        EXPECT_EQ(Cycle(watch), std::vector<std::string>{"offline 201"});
        EXPECT_FALSE(State(watch.Devices(), 201).online);
        EXPECT_EQ(Cycle(watch), std::vector<std::string>{});
    }
}

// First and last seen, the time it went offline (the first search it missed), the texts.
TEST_F(SiteWatchTest, KeepsTheTimesOfEachDevice) {
    SiteWatch watch = MakeWatch(2);
    const WallTime first = Epoch() + clock.Elapsed();
    (void)watch.RunCycle(host);
    clock.Pause(5s);
    const WallTime second = Epoch() + clock.Elapsed();
    (void)watch.RunCycle(host);
    site.terminals[102].online = false;
    clock.Pause(5s);
    const WallTime missed = Epoch() + clock.Elapsed();
    (void)watch.RunCycle(host);
    const WatchCycle cycle = watch.RunCycle(host);

    const auto devices = watch.Devices();
    const WatchedDevice& d = State(devices, 102);
    EXPECT_EQ(d.firstSeen, first);
    EXPECT_EQ(d.lastSeen, second);
    EXPECT_FALSE(d.online);
    EXPECT_TRUE(d.offline);
    EXPECT_EQ(d.offlineSince, missed);
    EXPECT_EQ(WatchStateText(d), "Offline since " + WatchClockText(missed));
    EXPECT_EQ(WatchStateText(State(devices, 101)), "Online");
    ASSERT_EQ(cycle.events.size(), 1u);
    EXPECT_EQ(cycle.events[0].offlineSince, missed);
    EXPECT_EQ(WatchEventText(cycle.events[0]),
              "Device 102 at 198.18.1.2 is offline since " + WatchClockText(missed) + ".");

    // The listed device that never answered has never been seen.
    EXPECT_FALSE(State(devices, 104).seen);
    EXPECT_EQ(WatchTimeText(State(devices, 104).lastSeen), "");
}

// Only new devices, devices back and devices whose reply differs are read; a failed read is
// tried again at the next cycle.
TEST_F(SiteWatchTest, ReadsOnlyWhatTheSearchCallsFor) {
    SiteWatch watch = MakeWatch();
    (void)watch.RunCycle(host);
    EXPECT_EQ(site.reads, (std::vector<std::uint32_t>{102, 103}));
    site.reads.clear();
    (void)watch.RunCycle(host);
    EXPECT_TRUE(site.reads.empty());

    // A terminal that answers the search but not the read.
    site.terminals[103].port = 1480;
    auto steps = site.Steps();
    auto read = steps.read;
    int failures = 1;
    steps.read = [&](DeviceInfo& d) {
        if (d.deviceId == 103 && failures-- > 0) {
            d.status |= DEVICE_CANNOT_READ_CONFIG;
            return kDiscoveryNoReply;
        }
        return read(d);
    };
    SiteWatch flaky(steps, {3}, clock);
    flaky.Seed(list);
    (void)flaky.RunCycle(host);
    EXPECT_EQ(State(flaky.Devices(), 103).record.status, DEVICE_CANNOT_READ_CONFIG);
    site.reads.clear();
    (void)flaky.RunCycle(host);
    EXPECT_EQ(site.reads, (std::vector<std::uint32_t>{103}));
    EXPECT_EQ(State(flaky.Devices(), 103).record.status, 0u);
}

// A search that cannot run counts as no miss; a stop between reads leaves the rest for the
// next cycle.
TEST_F(SiteWatchTest, FailedSearchAndStopRequest) {
    SiteWatch watch = MakeWatch(1);
    (void)watch.RunCycle(host);
    site.searchCode = kErrSocketBind;
    const WatchCycle failed = watch.RunCycle(host);
    EXPECT_EQ(failed.searchCode, kErrSocketBind);
    EXPECT_TRUE(failed.events.empty());
    EXPECT_TRUE(State(watch.Devices(), 102).online);

    site.searchCode = 0;
    site.terminals[105] = {.ip = "198.18.1.5"};
    site.terminals[106] = {.ip = "198.18.1.6"};
    site.reads.clear();
    host.onRecord = [](RecordingHost& h, const std::string&) { h.RequestStop(); };
    const WatchCycle stopped = watch.RunCycle(host);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(site.reads, (std::vector<std::uint32_t>{105}));
    RecordingHost fresh;
    site.reads.clear();
    (void)watch.RunCycle(fresh);
    EXPECT_EQ(site.reads, (std::vector<std::uint32_t>{106}));
}

// Cycles start an interval apart (start to start), at once after a cycle that took longer,
// and the loop ends at a stop request.
TEST_F(SiteWatchTest, RunKeepsTheIntervalOnTheClock) {
    std::vector<std::chrono::milliseconds> starts;
    auto steps = site.Steps();
    auto search = steps.search;
    steps.search = [&](SearchResults& results) {
        starts.push_back(clock.Elapsed());
        if (starts.size() == 2)
            clock.Pause(30s); // a slow cycle
        return search(results);
    };
    SiteWatch watch(steps, {3}, clock);
    int cycles = 0;
    watch.Run(host, 10s, [&](const WatchCycle&) {
        if (++cycles == 4)
            host.RequestStop();
    });
    EXPECT_EQ(starts, (std::vector<std::chrono::milliseconds>{0s, 10s, 45s, 55s}));
}

// The list takes the records of the watch: new devices added, changed ones updated with
// their event log kept; nothing changes when nothing did.
TEST_F(SiteWatchTest, UpdateListTakesTheRecords) {
    list.Slots()[0].mainInfo.logCount = 1;
    list.Slots()[0].mainInfo.logRecords = {1, 2, 3};
    SiteWatch watch = MakeWatch();
    (void)watch.RunCycle(host);
    EXPECT_TRUE(watch.UpdateList(list));
    EXPECT_EQ(list.DeviceCount(), 4);
    EXPECT_EQ(list.Slots()[2].mainInfo.deviceId, 102u);
    EXPECT_EQ(list.Slots()[2].configPending, 0);
    EXPECT_FALSE(watch.UpdateList(list));

    site.terminals[101].port = 1490;
    (void)watch.RunCycle(host);
    EXPECT_TRUE(watch.UpdateList(list));
    EXPECT_EQ(list.Slots()[0].mainInfo.port, 1490);
    EXPECT_EQ(list.Slots()[0].mainInfo.logRecords, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(WatchEventTexts, SentencesAndTimes) {
    WatchEvent changed;
    changed.kind = WatchEventKind::Changed;
    changed.deviceId = 7;
    changed.changes = {{"port", "Port No", "1470", "1471"},
                       {"serverPort", "Server Port No", "", "9"}};
    EXPECT_EQ(WatchEventText(changed), "Device 7 changed: Port No 1470 -> 1471, Server Port No "
                                       "(not read) -> 9.");
    WatchEvent conflict;
    conflict.kind = WatchEventKind::AddressConflict;
    conflict.deviceId = 7;
    conflict.address = Ip("198.18.0.7");
    conflict.deviceIds = {7, 8, 9};
    EXPECT_EQ(WatchEventText(conflict), "Devices 7, 8 and 9 use the same IP address 198.18.0.7.");

    // ISO 8601 with the zone's offset, east and west of UTC.
    const char* saved = std::getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    const WallTime t = WallTime(std::chrono::seconds(1'797'000'000)); // 2026-12-11T14:40:00Z
    const std::pair<const char*, const char*> zones[] = {
        {"UTC0", "2026-12-11T14:40:00+00:00"},
        {"<+0130>-1:30", "2026-12-11T16:10:00+01:30"},
        {"<-05>5", "2026-12-11T09:40:00-05:00"},
    };
    for (const auto& [zone, expected] : zones) {
        setenv("TZ", zone, 1);
        tzset();
        EXPECT_EQ(IsoTimeText(t), expected) << zone;
    }
    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace orvane

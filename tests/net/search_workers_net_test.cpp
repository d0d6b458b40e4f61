// Search and refresh against simulated terminals in the test bed: the transcript of what the
// workers show, the status of each device afterwards, a second search, and a stop request.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "bed_test.h"
#include "core/fd.h"
#include "support/recording_host.h"
#include "discovery/search_workers.h"
#include "support/device_fixtures.h"
#include "support/recording_views.h"

namespace orvane {
namespace {

// Three terminals on hosts of their own. The second drops its second datagram: it answers the
// first search but not the first read of its configuration.
const char* const kSite = R"({
  "pc": "198.18.0.1/16",
  "terminals": [
    {"deviceId": 101001, "deviceType": 1, "ip": "198.18.2.1", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "port": 1470, "serverMode": true, "serverIp": "198.18.0.1",
     "serverPort": 7005, "model": "M1", "firmware": "1.0"},
    {"deviceId": 101002, "deviceType": 3, "ip": "198.18.2.2", "mask": "255.255.0.0",
     "gateway": "198.18.0.254", "port": 1471, "faults": {"dropNth": 2}},
    {"deviceId": 101003, "deviceType": 5, "ip": "198.18.2.3", "mask": "255.255.255.0",
     "gateway": "198.18.2.254", "port": 1472, "dhcp": true}
  ]
})";

const DiscoveryEndpoint kEndpoint{"198.18.0.1", {}, {}};

class SearchWorkersTest : public test::BedTest {
protected:
    SearchWorkersTest() : BedTest(kSite) {}

    // Runs a worker with a fresh recording host; returns its transcript.
    template <class Worker> std::vector<std::string> RunWorker(Worker worker) {
        host = std::make_unique<RecordingHost>();
        views = std::make_unique<test::RecordingViews>(*host, list);
        if (onRecord)
            host->onRecord = onRecord;
        EXPECT_EQ(worker(*host, *views, list, kEndpoint), 0);
        EXPECT_TRUE(host->Finished());
        return host->Transcript();
    }

    // The IDs of the used slots in slot order (the order of the configuration reads).
    std::vector<std::uint32_t> SlotOrder() const {
        std::vector<std::uint32_t> ids;
        for (const auto& slot : list.Slots()) {
            if (slot.inUse)
                ids.push_back(slot.mainInfo.deviceId);
        }
        return ids;
    }

    const DeviceSlot& SlotOf(std::uint32_t id) const {
        for (const auto& slot : list.Slots()) {
            if (slot.inUse && slot.mainInfo.deviceId == id)
                return slot;
        }
        throw std::runtime_error("not listed");
    }

    static std::string Address(std::uint32_t id) {
        return "198.18.2." + std::to_string(id - 101000);
    }

    CDeviceList list;
    std::unique_ptr<RecordingHost> host;
    std::unique_ptr<test::RecordingViews> views;
    std::function<void(RecordingHost&, const std::string&)> onRecord;
};

TEST_F(SearchWorkersTest, SearchShowsEachStepAndReadsEveryFoundDevice) {
    const auto transcript = RunWorker(SearchWorker);
    const auto order = SlotOrder();
    ASSERT_EQ(order.size(), 3u);

    std::vector<std::string> expected = {
        "caption Search",
        "stop disabled",
        "line1: Searching devices in a subnet.",
        "marquee on",
        "line2: Found 3 devices.",
        "RebuildList",
        "marquee off",
        "range 0..3",
        "stop enabled",
    };
    int done = 0;
    for (const std::uint32_t id : order) {
        expected.push_back("line3: Reading the configuration of Device " + std::to_string(id) +
                           " at " + Address(id) + ".");
        expected.push_back("UpdateDeviceRow " + std::to_string(id) +
                           (id == 101002 ? " Cannot Read Config" : ""));
        expected.push_back("position " + std::to_string(++done));
    }
    for (const char* line : {"position 0", "ClearForm", "RebuildDeviceTree", "finish"})
        expected.push_back(line);
    EXPECT_EQ(transcript, expected);

    // Read: everything the record carries. The search gave type, address and flags.
    const DeviceInfo& a = SlotOf(101001).mainInfo;
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(a.deviceType, 1);
    EXPECT_EQ(a.ipAddress, inet_addr("198.18.2.1"));
    EXPECT_EQ(a.port, 1470);
    EXPECT_EQ(a.dhcp, 0);
    EXPECT_EQ(a.subnetMask, inet_addr("255.255.0.0"));
    EXPECT_EQ(a.gateway, inet_addr("198.18.0.254"));
    EXPECT_EQ(a.serverMode, 1);
    EXPECT_EQ(a.serverIp, inet_addr("198.18.0.1"));
    EXPECT_EQ(a.serverPort, 7005);
    EXPECT_EQ(a.rs485Mode, -1);
    EXPECT_EQ(SlotOf(101001).configPending, 0);

    // Found, but its read got no answer.
    const DeviceInfo& b = SlotOf(101002).mainInfo;
    EXPECT_EQ(b.status, DEVICE_CANNOT_READ_CONFIG);
    EXPECT_EQ(b.port, 1471); // from the search reply
    EXPECT_EQ(b.serverPort, -1);
    EXPECT_EQ(b.gateway, 0u);
    EXPECT_EQ(SlotOf(101002).configPending, 0);

    const DeviceInfo& c = SlotOf(101003).mainInfo;
    EXPECT_EQ(c.dhcp, 1);
    EXPECT_EQ(c.subnetMask, inet_addr("255.255.255.0"));
    EXPECT_EQ(list.DeviceCount(), 3);
}

TEST_F(SearchWorkersTest, SecondSearchMarksEveryRefoundDevice) {
    // Listed before: a device no simulator plays, read long ago, and one still pending.
    DeviceInfo gone = test::Device(555001);
    gone.ipAddress = inet_addr("198.18.9.9");
    gone.port = 1470;
    DeviceSlot* goneSlot = list.AddDevice(gone);
    goneSlot->configPending = 0;
    DeviceInfo pending = test::Device(555002);
    pending.ipAddress = inet_addr("198.18.9.10");
    list.AddDevice(pending);

    (void)RunWorker(SearchWorker);
    ASSERT_EQ(list.DeviceCount(), 5);
    EXPECT_EQ(SlotOf(555001).mainInfo.status, 0u); // not found, not pending: untouched
    EXPECT_EQ(SlotOf(555002).mainInfo.status, DEVICE_CANNOT_READ_CONFIG); // a silent terminal
    EXPECT_EQ(SlotOf(101002).mainInfo.status, DEVICE_CANNOT_READ_CONFIG);

    const auto transcript = RunWorker(SearchWorker);
    // Between the search and the reads, every re-found device shows "Cannot Read Config";
    // the listed device that did not answer keeps its status.
    ASSERT_EQ(views->rebuilds.size(), 1u);
    const std::map<std::uint32_t, std::string> atRebuild = {
        {101001, "Cannot Read Config"}, {101002, "Cannot Read Config"},
        {101003, "Cannot Read Config"}, {555001, ""},
        {555002, "Cannot Read Config"},
    };
    EXPECT_EQ(views->rebuilds[0], atRebuild);
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "line2: Found 3 devices."),
              transcript.end());

    // Only the re-found devices were read again; this time all three answered.
    int reads = 0;
    for (const auto& line : transcript)
        reads += line.rfind("line3: Reading", 0) == 0;
    EXPECT_EQ(reads, 3);
    for (const std::uint32_t id : {101001u, 101002u, 101003u}) {
        EXPECT_EQ(SlotOf(id).mainInfo.status, 0u) << id;
        EXPECT_EQ(SlotOf(id).configPending, 0) << id;
    }
    EXPECT_EQ(SlotOf(101002).mainInfo.gateway, inet_addr("198.18.0.254"));
    EXPECT_EQ(SlotOf(555001).mainInfo.status, 0u);
    EXPECT_EQ(SlotOf(555002).mainInfo.status, DEVICE_CANNOT_READ_CONFIG);
    EXPECT_EQ(list.DeviceCount(), 5); // re-found devices are not added again
}

TEST_F(SearchWorkersTest, StopDuringTheReadLoopMarksTheRestUnread) {
    onRecord = [](RecordingHost& h, const std::string& line) {
        if (line.rfind("line3: Reading", 0) == 0)
            h.RequestStop(); // pressed while the first device is being read
    };
    const auto transcript = RunWorker(SearchWorker);
    const auto order = SlotOrder();
    ASSERT_EQ(order.size(), 3u);
    const std::uint32_t first = order[0];

    const std::vector<std::string> tail(transcript.end() - 10, transcript.end());
    const std::vector<std::string> expectedTail = {
        "line3: Reading the configuration of Device " + std::to_string(first) + " at " +
            Address(first) + ".",
        "UpdateDeviceRow " + std::to_string(first) + (first == 101002 ? " Cannot Read Config" : ""),
        "position 1",
        "UpdateDeviceRow " + std::to_string(order[1]) + " Cannot Read Config",
        "UpdateDeviceRow " + std::to_string(order[2]) + " Cannot Read Config",
        "position 0",
        "ClearForm",
        "RebuildDeviceTree",
        "finish",
    };
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()), expectedTail);
    EXPECT_EQ(tail[0], "stop enabled");
    for (const std::uint32_t id : {order[1], order[2]}) {
        EXPECT_EQ(SlotOf(id).mainInfo.status, DEVICE_CANNOT_READ_CONFIG);
        EXPECT_EQ(SlotOf(id).configPending, 0);
        EXPECT_EQ(SlotOf(id).mainInfo.serverPort, -1); // never read
    }
}

TEST_F(SearchWorkersTest, RefreshReadsEveryListedDevice) {
    (void)RunWorker(SearchWorker);
    const auto order = SlotOrder();
    list.FindDevice(101003)->status = DEVICE_CANNOT_CONNECT; // cleared before the read

    const auto transcript = RunWorker(RefreshWorker);
    std::vector<std::string> expected = {
        "caption Refresh", "line1: Re-reading the network configurations.",
        "marquee on",      "marquee off",
        "range 0..3",
    };
    int done = 0;
    for (const std::uint32_t id : order) {
        expected.push_back("line2: Reading the configuration of Device " + std::to_string(id) +
                           " at " + Address(id));
        expected.push_back("UpdateDeviceRow " + std::to_string(id));
        expected.push_back("position " + std::to_string(++done));
    }
    expected.push_back("RebuildList");
    expected.push_back("finish");
    EXPECT_EQ(transcript, expected);
    for (const std::uint32_t id : order)
        EXPECT_EQ(SlotOf(id).mainInfo.status, 0u);
}

TEST_F(SearchWorkersTest, RefreshOfAnEmptyListSendsNothing) {
    const auto transcript = RunWorker(RefreshWorker);
    EXPECT_EQ(transcript, (std::vector<std::string>{
                              "caption Refresh", "line1: Re-reading the network configurations.",
                              "marquee on", "marquee off", "range 0..0", "RebuildList", "finish"}));
}

TEST_F(SearchWorkersTest, SocketThatCannotBeBoundIsReported) {
    // Port 51210 taken on every address by a socket that does not share it.
    {
        const Fd blocker(::socket(AF_INET, SOCK_DGRAM, 0));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(51210);
        ASSERT_EQ(::bind(blocker.Get(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);

        RecordingHost search, refresh;
        test::RecordingViews searchViews(search, list), refreshViews(refresh, list);
        EXPECT_EQ(SearchWorker(search, searchViews, list, kEndpoint), 0);
        EXPECT_EQ(search.Transcript(),
                  (std::vector<std::string>{
                      "caption Search", "stop disabled", "line1: Searching devices in a subnet.",
                      "marquee on", "message: Cannot open the UDP socket: -102", "finish"}));
        EXPECT_EQ(RefreshWorker(refresh, refreshViews, list, kEndpoint), 0);
        EXPECT_EQ(refresh.Transcript(),
                  (std::vector<std::string>{
                      "caption Refresh", "line1: Re-reading the network configurations.",
                      "marquee on", "message: Cannot refresh the device list: -102", "finish"}));
    }
}

} // namespace
} // namespace orvane

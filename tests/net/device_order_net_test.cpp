// The order in which the program walks devices is the device tree's text order, the window's,
// not the order in which the search replies happened to arrive: terminal 10 before 536936963
// before 9, each followed by its checked slaves.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bed_test.h"
#include "registry/device_file.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

// 9 answers at once, 536936963 later and 10 last, so a search lists them in that order.
// 9 carries the RS485 slave 11.
constexpr const char* kSite = R"({"pc": "198.18.0.1/16", "terminals": [
  {"deviceId": 9, "deviceType": 5, "ip": "198.18.9.9", "mask": "255.255.0.0",
   "slaves": [{"deviceId": 11, "deviceType": 1}]},
  {"deviceId": 536936963, "deviceType": 5, "ip": "198.18.9.3", "mask": "255.255.0.0",
   "faults": {"delayMs": 400}},
  {"deviceId": 10, "deviceType": 1, "ip": "198.18.9.10", "mask": "255.255.0.0",
   "faults": {"delayMs": 800}}
]})";

class DeviceOrderNetTest : public test::CliBedTest {
protected:
    DeviceOrderNetTest() : CliBedTest(kSite) {}

    void SetUp() override {
        CliBedTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto search = Orvane({"search"});
        ASSERT_EQ(search.status, 0) << search.err;
        // The list in the order the replies came; a device file from an earlier visit adds
        // the slave (a search finds none).
        CDeviceList list;
        ASSERT_EQ(LoadDeviceFile(list, devices), 0);
        ASSERT_EQ(test::Layout(list), "0:9 1:536936963 2:10");
        DeviceSlot& nine = list.Slots()[0];
        nine.slaveCount = 1;
        nine.slaves[0] = test::Device(11, 1);
        nine.slaves[0].parentId = 9;
        nine.slaves[0].ipAddress = nine.mainInfo.ipAddress;
        nine.slaves[0].port = nine.mainInfo.port;
        ASSERT_EQ(SaveDeviceFile(list, devices), 0);
    }
};

TEST_F(DeviceOrderNetTest, PingWalksTheTreeOrder) {
    const auto r = Orvane({"--json", "ping", "9", "10", "536936963", "--times", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::uint32_t> order;
    for (const auto& device : nlohmann::json::parse(r.out)) {
        order.push_back(device["deviceId"].get<std::uint32_t>());
        EXPECT_EQ(device["received"], 1) << device.dump();
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{10, 536936963, 9}));
}

TEST_F(DeviceOrderNetTest, TheTestLogWalksTheTreeOrderWithSlavesAfterTheirTerminal) {
    const std::string log = (folder / "order.test").string();
    const auto r = Orvane({"test", "11", "9", "536936963", "10", "--log", log, "--level", "minimal",
                           "--items", "connection"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> headers;
    std::istringstream in(test::ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[", 0) == 0)
            headers.push_back(line);
    }
    // The slave is tested through its parent's address, which its header shows.
    EXPECT_EQ(headers, (std::vector<std::string>{
                           "[1/4] Device 10(198.18.9.10): Connection Test 1",
                           "[2/4] Device 536936963(198.18.9.3): Connection Test 1",
                           "[3/4] Device 9(198.18.9.9): Connection Test 1",
                           "[4/4] Device 11(198.18.9.9): Connection Test 1",
                       }));
}

} // namespace
} // namespace orvane

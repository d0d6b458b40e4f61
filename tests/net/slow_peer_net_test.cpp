// A terminal that drips its replies (orvane-sim's trickleMs) through the program: each byte
// comes just inside the wait for it, so only the exchange's overall deadline ends the read.
// The deadline's exact moment and result code are checked in tcp_deadline_test.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "bed_test.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// 2000 stray bytes 20 ms apart before each short reply (the hunt waits 100 ms for each): the
// identity reply would be complete after about 41 s, so without the 25.2 s deadline the add
// would succeed.
constexpr const char* kSite = R"({"pc": "198.18.0.1/16", "terminals": [
    {"deviceId": 701, "ip": "198.18.7.1", "deviceType": 1,
     "tcpFaults": {"strayBytes": 2000, "trickleMs": 20}}]})";

class SlowPeerNet : public test::CliBedTest {
protected:
    SlowPeerNet() : CliBedTest(kSite) {}
};

TEST_F(SlowPeerNet, DrippingTerminalIsCutOffWithTheTimeOutCode) {
    auto run = StartRun({"--devices", devices, "add", "198.18.7.1"});
    ASSERT_TRUE(run->Started());
    const auto r = run->Finish(120s);
    ASSERT_NE(r.status, -1) << "still reading after two minutes";
    EXPECT_EQ(r.status, 1) << r.err;
    // The identity read timed out (-116); adding shows its own message for any failed read.
    EXPECT_NE(r.err.find("Cannot find the device!"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(devices)) << "a list was saved for a failed add";
}

} // namespace
} // namespace orvane

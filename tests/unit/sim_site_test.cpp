// The simulator's site files: what a terminal is built from, and the site files refused.

#include <gtest/gtest.h>

#include "core/ipv4_text.h"
#include "site.h"

namespace orvane::sim {
namespace {

constexpr std::array<std::uint8_t, 3> kPrefix = {0x02, 0x4f, 0x56};

Terminal One(const std::string& terminalJson) {
    Site site;
    std::string error;
    EXPECT_TRUE(ParseSite(R"({"terminals": [)" + terminalJson + "]}", kPrefix, site, error))
        << error;
    return site.terminals.empty() ? Terminal{} : site.terminals.front();
}

TEST(SimSite, DeviceIdInAnyFormAndTheMacBuiltFromIt) {
    for (const char* id : {"537156300", "\"0x20045acc\"", "\"537156300\""}) {
        SCOPED_TRACE(id);
        const Terminal t = One(std::string(R"({"deviceId": )") + id + R"(, "ip": "198.18.1.2"})");
        EXPECT_EQ(t.deviceId, 0x20045accu);
        EXPECT_EQ(t.mac, (std::array<std::uint8_t, 6>{0x02, 0x4f, 0x56, 0x04, 0x5a, 0xcc}));
        EXPECT_EQ(t.host, "ip-198-18-1-2");
    }
}

TEST(SimSite, RecordIsBuiltFromTheFields) {
    const Terminal t = One(R"({"deviceId": 7, "ip": "198.19.5.5", "mask": "255.255.255.0",
        "gateway": "198.19.5.254", "dhcp": true, "serverMode": true, "serverIp": "198.18.0.1",
        "port": 4370, "serverPort": 8000})");
    EXPECT_EQ(t.prefixLength, 24);
    EXPECT_EQ(t.record.Dhcp(), 1);
    EXPECT_EQ(t.record.ServerMode(), 1);
    EXPECT_EQ(t.record.IpAddress(), "198.19.5.5");
    EXPECT_EQ(t.record.Gateway(), "198.19.5.254");
    EXPECT_EQ(t.record.SubnetMask(), "255.255.255.0");
    EXPECT_EQ(t.record.ServerAddress(), "198.18.0.1");
    EXPECT_EQ(t.record.TcpPort(), 4370);
    EXPECT_EQ(t.record.ServerPort(), 8000);
    // The bytes the tool does not interpret carry a pattern, so keeping them shows.
    for (std::size_t i : {2, 3, 72, 107})
        EXPECT_NE(t.record.Bytes()[i], 0) << "byte " << i;
}

TEST(SimSite, BlocksByHexBySizeOrByFamily) {
    Terminal t = One(R"({"deviceId": 7, "ip": "198.18.1.2",
        "blocks": {"0x10": "0a0B", "98": {"generate": 100}}})");
    EXPECT_EQ(t.blocks.size(), 2u);
    EXPECT_EQ(t.blocks[16], (std::vector<std::uint8_t>{0x0a, 0x0b}));
    EXPECT_EQ(t.blocks[98].size(), 100u);
    t = One(R"({"deviceId": 7, "deviceType": 2, "ip": "198.18.1.2"})");
    EXPECT_EQ(t.blocks[113].size(), 236u);
    EXPECT_EQ(t.blocks[112].size(), 15952u);
    t = One(R"({"deviceId": 7, "deviceType": 5, "ip": "198.18.1.2"})");
    EXPECT_EQ(t.blocks[65].size(), 168u);
    EXPECT_EQ(t.blocks[16].size(), 204u);
    EXPECT_EQ(t.blocks[116].size(), 144u);
}

TEST(SimSite, RefusesWhatItCannotPlay) {
    const struct {
        const char* why;
        const char* terminals;
    } rows[] = {
        {"no ip", R"({"deviceId": 1})"},
        {"no device ID", R"({"ip": "198.18.1.2"})"},
        {"broadcast address", R"({"deviceId": 1, "ip": "255.255.255.255"})"},
        {"not an address", R"({"deviceId": 1, "ip": "198.18.1.300"})"},
        {"mask with a hole", R"({"deviceId": 1, "ip": "198.18.1.2", "mask": "255.0.255.0"})"},
        {"device ID twice",
         R"({"deviceId": 1, "ip": "198.18.1.2"}, {"deviceId": 1, "ip": "198.18.1.3"})"},
        {"device ID too large", R"({"deviceId": 4294967296, "ip": "198.18.1.2"})"},
        {"odd hex", R"({"deviceId": 1, "ip": "198.18.1.2", "blocks": {"1": "abc"}})"},
        {"record size", R"({"deviceId": 1, "ip": "198.18.1.2", "networkRecord": "00"})"},
        {"group MAC", R"({"deviceId": 1, "ip": "198.18.1.2", "mac": "01:00:5e:00:00:01"})"},
        {"host name", R"({"deviceId": 1, "ip": "198.18.1.2", "host": "a b"})"},
        {"hostile kind", R"({"deviceId": 1, "ip": "198.18.1.2", "faults": {"hostile": "x"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        Site site;
        std::string error;
        EXPECT_FALSE(ParseSite(std::string(R"({"terminals": [)") + row.terminals + "]}", kPrefix,
                               site, error));
        EXPECT_FALSE(error.empty());
    }
    Site site;
    std::string error;
    EXPECT_FALSE(ParseSite("{not json", kPrefix, site, error));
}

} // namespace
} // namespace orvane::sim

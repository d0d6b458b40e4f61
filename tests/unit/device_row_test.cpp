// The texts of the device list's rows and which devices have a row.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "discovery/device_row.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

// The address stays in network byte order, as inet_addr returns it. Malformed text gives
// INADDR_NONE instead of failing, so a typo here shows up only as a wrong IP text.
std::uint32_t Ip(const char* text) {
    return inet_addr(text);
}

// A device read from the network: port, DHCP, server and firmware all known.
DeviceInfo ReadDevice() {
    // Type 1 gives the product text "Tarsel", and modelText is left unset, so no parentheses
    // follow it unless a row sets a model.
    DeviceInfo d = test::Device(540100123, 1);
    d.ipAddress = Ip("198.18.0.10");
    d.port = 1470;
    d.dhcp = 0;
    d.serverMode = 1;
    d.serverIp = Ip("198.18.0.2");
    d.serverPort = 7000;
    SetText(d.firmwareText, "1.2.3");
    return d;
}

// One case: change edits a fresh ReadDevice(), and texts holds the expected cells in column order.
// Because change is a plain function pointer, the lambdas in the table cannot capture anything.
struct RowCase {
    const char* name;
    void (*change)(DeviceInfo&);
    std::array<const char*, kDeviceColumnCount> texts;
};

// The status rows fix a precedence: bit 1 wins over 2, and 2 over 8. So 1 | 2 | 8 shows "Cannot
// Search", 2 | 8 shows "Cannot Read Config", and 8 | 4 shows "Cannot Connect", since 4 and 16 have
// no text.
const RowCase kRows[] = {
    {"read device",
     [](DeviceInfo&) {},
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "X", "198.18.0.2(7000)", ""}},
    {"model text after the product",
     [](DeviceInfo& d) { SetText(d.modelText, "FR-2"); },
     {"540100123", "198.18.0.10(1470)", "Tarsel (FR-2)", "1.2.3", "X", "198.18.0.2(7000)", ""}},
    {"nothing read yet",
     [](DeviceInfo& d) {
         d.deviceType = 13;
         // A port of -1 drops the parentheses as well, leaving the bare address.
         d.port = -1;
         d.dhcp = -1;
         d.serverMode = -1;
         // This has no effect on the text while serverMode is -1; with serverMode 1 the same port
         // is printed as "(-1)".
         d.serverPort = -1;
         d.firmwareText = {};
     },
     {"540100123", "198.18.0.10", "Kotrel", "", "", "", ""}},
    {"DHCP on, server off",
     [](DeviceInfo& d) {
         d.dhcp = 1;
         // Mode 0 shows "X" even though the server address and port are still set.
         d.serverMode = 0;
     },
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "O", "X", ""}},
    {"server on with a port never read",
     [](DeviceInfo& d) { d.serverPort = -1; },
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "X", "198.18.0.2(-1)", ""}},
    {"other flag values leave DHCP and Server empty",
     [](DeviceInfo& d) {
         // Only 0 and 1 have a DHCP or Server text; other values give an empty cell, just as -1
         // does.
         d.dhcp = 2;
         d.serverMode = 5;
     },
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "", "", ""}},
    {"type outside the table, no model",
     [](DeviceInfo& d) { d.deviceType = 40; },
     {"540100123", "198.18.0.10(1470)", "Unknown 40 ()", "1.2.3", "X", "198.18.0.2(7000)", ""}},
    {"negative type with model",
     [](DeviceInfo& d) {
         d.deviceType = -3;
         SetText(d.modelText, "M");
     },
     {"540100123", "198.18.0.10(1470)", "Unknown -3 (M)", "1.2.3", "X", "198.18.0.2(7000)", ""}},
    {"type 0 and 17",
     [](DeviceInfo& d) { d.deviceType = 17; },
     {"540100123", "198.18.0.10(1470)", "Pemrath", "1.2.3", "X", "198.18.0.2(7000)", ""}},
    {"cannot search wins over the other flags",
     [](DeviceInfo& d) { d.status = 1 | 2 | 8; },
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "X", "198.18.0.2(7000)",
      "Cannot Search"}},
    {"cannot read config before cannot connect",
     [](DeviceInfo& d) { d.status = 2 | 8; },
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "X", "198.18.0.2(7000)",
      "Cannot Read Config"}},
    {"cannot connect",
     [](DeviceInfo& d) { d.status = 8 | 4; },
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "X", "198.18.0.2(7000)",
      "Cannot Connect"}},
    {"unknown flags show nothing",
     [](DeviceInfo& d) { d.status = 4 | 16; },
     {"540100123", "198.18.0.10(1470)", "Tarsel", "1.2.3", "X", "198.18.0.2(7000)", ""}},
    {"the largest ID",
     [](DeviceInfo& d) { d.deviceId = 0xFFFFFFFF; },
     {"4294967295", "198.18.0.10(1470)", "Tarsel", "1.2.3", "X", "198.18.0.2(7000)", ""}},
};

TEST(DeviceRowTest, ColumnTexts) {
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.name);
        DeviceInfo d = ReadDevice();
        c.change(d);
        const auto texts = DeviceRowTexts(d);
        for (std::size_t i = 0; i < kDeviceColumnCount; ++i)
            EXPECT_EQ(texts[i], c.texts[i]) << "column " << kDeviceColumnCaptions[i];
    }
}

TEST(DeviceRowTest, ProductNamesFollowTheTypeIndex) {
    DeviceInfo d;
    const char* names[] = {"Unknown", "Tarsel", "Venlow", "Mirrek", "Pashel", "Doriv",
                           "Ulmet",   "Sarnic", "Feldra", "Gosker", "Halvin", "Ibrant",
                           "Jusmer",  "Kotrel", "Lumeth", "Narvos", "Oskil",  "Pemrath"};
    // The type is the index into names, so the array and this bound must grow together. Type 0 is
    // a table entry and reads plain "Unknown", unlike types outside the table, which add the
    // number and the model in parentheses.
    for (int type = 0; type < 18; ++type) {
        d.deviceType = type;
        EXPECT_EQ(ProductText(d), names[type]);
    }
    d.deviceType = 18;
    EXPECT_EQ(ProductText(d), "Unknown 18 ()");
}

TEST(DeviceRowTest, RowsAreMainDevicesAndSlavesFromId10) {
    CDeviceList list;
    // Deleting 200 leaves a hole in slot 1 that must yield no row. Slaves 9 and 7 fall below the
    // limit while 10 just meets it. The rest come in slot order, each main device before its
    // slaves, hence 100, 10, 300, 400 and not sorted by ID.
    test::Fill(list, {{100, {{9}, {10}, {300}}}, {200}, {400, {{7}}}});
    ASSERT_EQ(list.DeleteDevice(200), 0);
    std::vector<std::uint32_t> ids;
    for (const DeviceInfo* d : ListedDevices(list))
        ids.push_back(d->deviceId);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{100, 10, 300, 400}));
}

} // namespace
} // namespace orvane

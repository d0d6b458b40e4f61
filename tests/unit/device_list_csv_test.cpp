// The device list as CSV: the list view's captions and cell texts, quoted where RFC 4180 needs
// it, and the file written whole or not at all.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <sstream>

#include "core/result_codes.h"
#include "core/terminal_text.h"
#include "discovery/device_list_csv.h"
#include "support/device_fixtures.h"
#include "support/temp_folder.h"

namespace orvane {
namespace {

// A read terminal whose model holds a comma and a quote, an unread one, an RS485 slave that
// has a row (ID 10 and up) and one that has none.
void FillSample(CDeviceList& list) {
    test::Fill(list, {{540100123, {{12, 3}, {7}}}, {303002}});
    DeviceInfo& read = list.Slots()[0].mainInfo;
    read.ipAddress = inet_addr("198.18.0.10");
    read.port = 1470;
    read.dhcp = 0;
    read.serverMode = 1;
    read.serverIp = inet_addr("198.18.0.2");
    read.serverPort = 7000;
    SetText(read.modelText, "FR \"2\", door\x1b");
    SetText(read.firmwareText, "1.2.3");
    DeviceInfo& unread = list.Slots()[1].mainInfo;
    unread.deviceType = 2;
    unread.ipAddress = inet_addr("198.18.3.2");
    unread.port = -1;
    unread.dhcp = -1;
    unread.serverMode = -1;
    unread.status = DEVICE_CANNOT_READ_CONFIG;
}

const char kExpected[] = "ID,IP Address,Product,FW Version,DHCP,Server,Status\r\n"
                         "540100123,198.18.0.10(1470),\"Tarsel (FR \"\"2\"\", door\x1b)\",1.2.3,X,"
                         "198.18.0.2(7000),\r\n"
                         "12,0.0.0.0(0),Mirrek,,X,X,\r\n"
                         "303002,198.18.3.2,Venlow,,,,Cannot Read Config\r\n";

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DeviceListCsvTest, CaptionsThenOneQuotedLinePerRow) {
    CDeviceList list;
    FillSample(list);
    EXPECT_EQ(DeviceListCsv(list), kExpected);
    EXPECT_EQ(DeviceListCsv(CDeviceList{}),
              "ID,IP Address,Product,FW Version,DHCP,Server,Status\r\n");
    // A rewrite of the cells (the command line's escape for a terminal) leaves the captions.
    const std::string escaped =
        DeviceListCsv(list, [](std::string_view text) { return EscapeTerminalText(text); });
    EXPECT_NE(escaped.find("\"Tarsel (FR \"\"2\"\", door\\x1b)\""), std::string::npos) << escaped;
    EXPECT_EQ(escaped.find('\x1b'), std::string::npos);
}

TEST(DeviceListCsvTest, SaveWritesTheSameBytesOrLeavesTheTargetAlone) {
    CDeviceList list;
    FillSample(list);
    const test::TempFolder folder;
    const auto path = folder / "devices.csv";
    ASSERT_EQ(SaveDeviceListCsv(list, path), 0);
    EXPECT_EQ(Slurp(path), kExpected);

    // A folder that does not exist: nothing written, the failure named.
    EXPECT_EQ(SaveDeviceListCsv(list, folder / "missing" / "devices.csv"), kFileCannotOpen);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"devices.csv"});
}

} // namespace
} // namespace orvane

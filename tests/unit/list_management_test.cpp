// Add, Delete and Delete All: what each leaves in the list and asks of the views.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "support/recording_host.h"
#include "discovery/list_management.h"
#include "link/tcp/command_codes.h"
#include "support/device_fixtures.h"
#include "support/fake_terminal.h"
#include "support/recording_views.h"
#include "support/terminal_replies.h"
#include "support/test_link_settings.h"

namespace orvane {
namespace {

using namespace test;

// host has to stay declared before views: members are built in declaration order, and views is
// given host in its constructor.
struct Views {
    explicit Views(const CDeviceList& list) : views(host, list) {}
    RecordingHost host;
    RecordingViews views;
    const std::vector<std::string>& Calls() const { return host.Transcript(); }
};

TEST(DeleteDevices, DeletesEachSelectedDeviceAndClearsTheForm) {
    CDeviceList list;
    Fill(list, {{1, {{11}, {12}}}, {0}, {3}, {4}});
    Views v(list);
    const std::uint32_t ids[] = {12, 0, 3, 77};
    const DeleteOutcome outcome = DeleteDevices(list, ids, v.views);
    // rows counts the IDs asked for, so 77 is included here as well as being reported in
    // notListed.
    EXPECT_EQ(outcome.rows, 4);
    EXPECT_EQ(outcome.notListed, std::vector<std::uint32_t>{77});
    // The device with ID 0 goes alone: the others stay.
    EXPECT_EQ(Layout(list), "0:1(11) 3:4");
    // One call of each for the whole selection, not one per deleted device.
    EXPECT_EQ(v.Calls(), (std::vector<std::string>{"ClearForm", "RebuildDeviceTree"}));
}

TEST(DeleteDevices, NoRowsLeavesTheViews) {
    CDeviceList list;
    Fill(list, {{1}});
    Views v(list);
    EXPECT_EQ(DeleteDevices(list, {}, v.views).rows, 0);
    EXPECT_TRUE(v.Calls().empty());
}

TEST(DeleteAllDevices, EmptiesTheListAndEveryView) {
    // An already empty list is no shortcut: the same three view calls are expected for it.
    for (const bool empty : {false, true}) {
        CDeviceList list;
        if (!empty)
            Fill(list, {{1, {{11}}}, {2}});
        Views v(list);
        DeleteAllDevices(list, v.views);
        EXPECT_EQ(Layout(list), "");
        EXPECT_EQ(list.DeviceCount(), 0);
        EXPECT_EQ(v.Calls(),
                  (std::vector<std::string>{"RebuildList", "ClearForm", "RebuildDeviceTree"}));
    }
}

TEST(AddDevice, RebuildsTheListAndTreeOnlyWhenTheDeviceAnswered) {
    InstallTestLinkSettings();
    {
        // The script takes one whole request and then sends an identity reply with status 0 and
        // device ID 77, the ID looked up in the list afterwards. Passing the fake's own port
        // avoids relying on a fixed one.
        FakeTerminal fake({ReadBytes(kRequestSize), SendBytes(Short(kCmdIdentity, 0, 77, 9))});
        CDeviceList list;
        Views v(list);
        EXPECT_EQ(AddDevice(list, "127.0.0.1", inet_addr("127.0.0.1"), fake.Port(), v.views), 0);
        EXPECT_NE(list.FindDevice(77), nullptr);
        EXPECT_EQ(v.Calls(), (std::vector<std::string>{"RebuildList", "RebuildDeviceTree"}));
    }
    {
        // The same reply with status 3 instead of 0. The terminal was reached but refused, which
        // must give kErrIdentityFailed and leave the views alone.
        FakeTerminal fake({ReadBytes(kRequestSize), SendBytes(Short(kCmdIdentity, 3, 77, 9))});
        CDeviceList list;
        Views v(list);
        EXPECT_EQ(AddDevice(list, "127.0.0.1", inet_addr("127.0.0.1"), fake.Port(), v.views),
                  kErrIdentityFailed);
        EXPECT_TRUE(v.Calls().empty());
    }
}

TEST(AddDevice, DialogTypesSetTheirPorts) {
    // The entries are checked by position, so reordering kAddDeviceTypes breaks this test.
    EXPECT_EQ(kAddDeviceTypes[0].port, kDefaultCommandPort);
    EXPECT_EQ(kAddDeviceTypes[1].port, 1471);
}

} // namespace
} // namespace orvane

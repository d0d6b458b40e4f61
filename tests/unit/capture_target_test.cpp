// Which device the capture-image dialog opens on: the first checked and listed terminal of
// "Connectable" in tree order, else the first checked and listed slave of that terminal;
// "Unconnectable" is never looked at.

#include <gtest/gtest.h>

#include "diagnostics/capture_target.h"
#include "support/device_fixtures.h"

namespace orvane {
namespace {

TEST(CaptureTargetTest, TheFirstCheckedAndListedItemInTreeOrder) {
    CDeviceList list;
    test::Fill(list, {{10, {{11}, {12}}}, {20, {{21}}}, {30}});
    struct Row {
        const char* what;
        std::vector<SelectedTerminal> connectable;
        std::uint32_t target; // 0: none ("Please select a device first!")
    };
    const Row rows[] = {
        {"an empty Connectable group", {}, 0},
        {"nothing checked", {{10, false, {{11, false}}}, {30, false, {}}}, 0},
        {"a checked terminal", {{10, false, {}}, {30, true, {}}}, 30},
        {"tree order, not list order", {{30, true, {}}, {10, true, {}}}, 30},
        {"a checked terminal before its checked slave", {{10, true, {{11, true}}}}, 10},
        {"the first checked slave of an unchecked terminal",
         {{10, false, {{11, false}, {12, true}}}, {20, true, {}}},
         12},
        {"an unlisted checked terminal gives way to its slave", {{99, true, {{21, true}}}}, 21},
        {"unlisted checked items are passed over",
         {{98, true, {{97, true}}}, {20, false, {{21, true}}}},
         21},
        {"only unlisted items", {{98, true, {{97, true}}}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DeviceSelection selection;
        selection.connectable = row.connectable;
        selection.unconnectable = {{20, true, {{21, true}}}}; // never taken
        const DeviceInfo* target = FindCaptureTarget(list, selection);
        if (row.target == 0) {
            EXPECT_EQ(target, nullptr);
        } else {
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->deviceId, row.target);
            EXPECT_EQ(target, list.FindDevice(row.target)); // the listed record itself
        }
    }
}

} // namespace
} // namespace orvane

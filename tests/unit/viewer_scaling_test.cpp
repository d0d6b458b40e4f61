// The fingerprint viewer's placement rule: scaled to the control's height, proportions kept,
// centred horizontally, the width truncated from a single-precision ratio.

#include <gtest/gtest.h>

#include "diagnostics/viewer_scaling.h"

namespace orvane {
namespace {

TEST(ViewerScalingTest, ScalesToTheHeightAndCentres) {
    struct Row {
        const char* what;
        int W, H, w, h;
        int x, width; // expected; y is 0 and the height H
    };
    const Row rows[] = {
        // T = 400 * 256 / 288 = 355.55..., truncated to 355; x = (500 - 355) / 2 = 72.
        {"narrower image", 500, 400, 256, 288, 72, 355},
        // T = 300 * 2 = 600: wider than the control, past both sides by 50.
        {"wider image", 500, 300, 640, 320, -50, 600},
        {"square image", 300, 200, 77, 77, 50, 200},
        // An odd difference: (301 - 200) / 2 = 50, the remainder dropped.
        {"odd difference", 301, 200, 50, 50, 50, 200},
        // (100 - 301) / 2 truncates towards zero: -100, not -101.
        {"odd overhang", 100, 301, 1, 1, -100, 301},
        // The ratio in single precision: 7/3 as a float times 27 is 62.999996, so 62 (63 exactly).
        {"single-precision ratio", 100, 27, 7, 3, 19, 62},
        {"zero-height control", 200, 0, 256, 288, 100, 0},
        {"zero-width control", 0, 100, 100, 50, -100, 200},
        {"negative control size counts as 0", -5, -5, 10, 10, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto placed = PlaceImage(row.W, row.H, row.w, row.h);
        ASSERT_TRUE(placed.has_value());
        EXPECT_EQ(placed->x, row.x);
        EXPECT_EQ(placed->y, 0);
        EXPECT_EQ(placed->width, row.width);
        EXPECT_EQ(placed->height, std::max(row.H, 0));
    }
}

TEST(ViewerScalingTest, AnImageWithoutPixelsIsNotDrawn) {
    for (const auto& [w, h] : {std::pair{0, 288}, {256, 0}, {0, 0}, {-1, 10}, {10, -1}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        EXPECT_FALSE(PlaceImage(500, 400, w, h).has_value());
    }
}

TEST(ViewerScalingTest, AHugeRatioIsHeldWithinInt) {
    const auto placed = PlaceImage(100, 2000000000, 2000000000, 1);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->width, 2147483520);
    EXPECT_EQ(placed->x, (100 - 2147483520) / 2);
}

} // namespace
} // namespace orvane

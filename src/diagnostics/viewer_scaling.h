#pragma once
// Where the fingerprint viewer draws its image: scaled to the control's height with its
// proportions kept and centred horizontally. An image wider than the control's proportions
// reaches past both sides equally (the control clips it).

#include <optional>

namespace orvane {

struct ImagePlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// For a control of W x H and an image of w x h pixels: the width T = H * (w / h), the ratio
// taken in single precision and the product truncated, at x = (W - T) / 2 (integer division),
// y = 0, height H. No placement when the image has no pixels (w or h not above 0): the control
// then shows only its framed background. A negative control size counts as 0, and a width
// beyond the range of int is held at its largest value.
[[nodiscard]] std::optional<ImagePlacement> PlaceImage(int controlWidth, int controlHeight,
                                                       int imageWidth, int imageHeight);

} // namespace orvane

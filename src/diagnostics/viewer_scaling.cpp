#include "diagnostics/viewer_scaling.h"

#include <algorithm>

namespace orvane {

std::optional<ImagePlacement> PlaceImage(int controlWidth, int controlHeight, int imageWidth,
                                         int imageHeight) {
    if (imageWidth <= 0 || imageHeight <= 0)
        return std::nullopt;
    const int width = std::max(controlWidth, 0);
    const int height = std::max(controlHeight, 0);
    const float ratio = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    const float scaled = static_cast<float>(height) * ratio;
    // The float-to-int conversion is undefined beyond int's range: hold it at the largest
    // width (a control that tall with an image that wide draws past its sides anyway).
    constexpr float kLargest = 2147483520.0f; // the largest float below 2^31
    const int target = static_cast<int>(std::min(scaled, kLargest));
    // 64-bit difference: W - T cannot overflow.
    const long long x = (static_cast<long long>(width) - target) / 2;
    return ImagePlacement{static_cast<int>(x), 0, target, height};
}

} // namespace orvane

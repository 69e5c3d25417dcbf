/*
 * Converts video gravities to and from their raw strings and computes the rectangle a picture
 * covers under each gravity.
 */
#include "platform/AVFoundation/AVLayerVideoGravity.h"

#include <algorithm>

namespace platform {

std::string rawValue(AVLayerVideoGravity gravity) {
    switch (gravity) {
        case AVLayerVideoGravity::resize:
            return "AVLayerVideoGravityResize";
        case AVLayerVideoGravity::resizeAspect:
            return "AVLayerVideoGravityResizeAspect";
        case AVLayerVideoGravity::resizeAspectFill:
            return "AVLayerVideoGravityResizeAspectFill";
    }
    return "";
}

CGRect fitPicture(const CGRect& bounds, CGSize picture, AVLayerVideoGravity gravity) {
    // A zero or negative picture dimension would divide by zero, so it gets the bounds like
    // resize.
    if (gravity == AVLayerVideoGravity::resize || picture.width <= 0 || picture.height <= 0) {
        return bounds;
    }
    double sx = bounds.width() / picture.width, sy = bounds.height() / picture.height;
    // Example: bounds 200×100 and a 400×400 picture give sx 0.5 and sy 0.25; resizeAspect takes
    // 0.25, a 100×100 rectangle at x 50; resizeAspectFill takes 0.5, a 200×200 rectangle at y −50,
    // past the bounds.
    double scale =
        gravity == AVLayerVideoGravity::resizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    CGSize shown{picture.width * scale, picture.height * scale};
    return {bounds.origin.x + (bounds.width() - shown.width) / 2,
            bounds.origin.y + (bounds.height() - shown.height) / 2, shown.width, shown.height};
}

std::optional<AVLayerVideoGravity> videoGravityFromRawValue(const std::string& raw) {
    // Searches through rawValue, so both directions share one spelling; unknown text gives
    // nothing.
    for (auto gravity : {AVLayerVideoGravity::resize, AVLayerVideoGravity::resizeAspect,
                         AVLayerVideoGravity::resizeAspectFill}) {
        if (rawValue(gravity) == raw) return gravity;
    }
    return std::nullopt;
}

}  // namespace platform

#pragma once

#include <optional>
#include <string>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// How a preview layer fits the camera picture into its bounds.
enum class AVLayerVideoGravity {
    resize,            // stretched to the bounds
    resizeAspect,      // whole picture inside the bounds, aspect ratio kept
    resizeAspectFill,  // bounds filled, aspect ratio kept, picture cropped
};

// Raw values as the platform's ("AVLayerVideoGravityResizeAspect" ...).
std::string rawValue(AVLayerVideoGravity gravity);
std::optional<AVLayerVideoGravity> videoGravityFromRawValue(const std::string& raw);

// The part of `bounds` that a picture of size `picture` covers under `gravity` (the bounds for an
// empty picture).
CGRect fitPicture(const CGRect& bounds, CGSize picture, AVLayerVideoGravity gravity);

}  // namespace platform

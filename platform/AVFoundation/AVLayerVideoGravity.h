#pragma once

#include <optional>
#include <string>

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

}  // namespace platform

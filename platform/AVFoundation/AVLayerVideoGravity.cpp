#include "platform/AVFoundation/AVLayerVideoGravity.h"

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

std::optional<AVLayerVideoGravity> videoGravityFromRawValue(const std::string& raw) {
    for (auto gravity : {AVLayerVideoGravity::resize, AVLayerVideoGravity::resizeAspect,
                         AVLayerVideoGravity::resizeAspectFill}) {
        if (rawValue(gravity) == raw) return gravity;
    }
    return std::nullopt;
}

}  // namespace platform

#pragma once

#include "platform/AVFoundation/AVLayerVideoGravity.h"

namespace lumora {

// How the camera picture is fitted into the preview view.
enum class CamCoreVideoGravity {
    resize,            // stretched to the bounds, aspect ratio not kept
    resizeAspect,      // whole picture inside the bounds, aspect ratio kept
    resizeAspectFill,  // bounds filled, aspect ratio kept, picture cropped
};

// The preview layer's gravity for `gravity`.
constexpr platform::AVLayerVideoGravity avLayerVideoGravity(CamCoreVideoGravity gravity) {
    switch (gravity) {
        case CamCoreVideoGravity::resize:
            return platform::AVLayerVideoGravity::resize;
        case CamCoreVideoGravity::resizeAspectFill:
            return platform::AVLayerVideoGravity::resizeAspectFill;
        case CamCoreVideoGravity::resizeAspect:
            break;
    }
    return platform::AVLayerVideoGravity::resizeAspect;
}

}  // namespace lumora

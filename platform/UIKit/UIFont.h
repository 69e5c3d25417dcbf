#pragma once

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// The system font at a size and weight. Which typeface draws it is the renderer's choice.
struct UIFont {
    enum class Weight { regular, bold };

    CGFloat pointSize = 17;
    Weight weight = Weight::regular;

    static UIFont systemFont(CGFloat size) { return {size, Weight::regular}; }
    static UIFont boldSystemFont(CGFloat size) { return {size, Weight::bold}; }

    bool operator==(const UIFont&) const = default;
};

}  // namespace platform

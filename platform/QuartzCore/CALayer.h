#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGColor.h"
#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// A layer: what a view shows, as data a renderer could draw. Subclasses (shape layers, the video
// preview layer) add what they show. Main thread only.
class CALayer {
public:
    virtual ~CALayer() = default;

    CGRect frame;
    std::optional<CGColor> backgroundColor;
    std::optional<CGColor> borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
    bool masksToBounds = false;
    float opacity = 1;
    bool hidden = false;
    // A layer whose coverage masks this one.
    std::shared_ptr<CALayer> mask;
    std::vector<std::shared_ptr<CALayer>> sublayers;

    CGRect bounds() const { return {0, 0, frame.size.width, frame.size.height}; }
    void addSublayer(std::shared_ptr<CALayer> layer) { sublayers.push_back(std::move(layer)); }
};

}  // namespace platform

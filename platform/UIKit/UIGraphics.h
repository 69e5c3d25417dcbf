#pragma once

#include <memory>

#include "platform/CoreGraphics/CGContext.h"
#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/UIKit/UIImage.h"

namespace platform {

// Image drawing contexts. Each thread keeps its own stack of them; drawing (UIImage::draw) goes
// to the top one, in points of that context.

// The scale of the headless screen: one pixel per point.
constexpr CGFloat kMainScreenScale = 1;

// Pushes a context of `size` points at `scale` pixels per point (0 or less: the screen's scale);
// its bitmap is the size times the scale, rounded up to whole pixels. `opaque` gives a context
// that starts black and ignores alpha. A size that makes no bitmap (not positive, not finite,
// too large) pushes a context that draws nothing and yields no image, so that begin and end
// still pair.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);

// The top context's bitmap context; absent without one.
std::shared_ptr<CGContext> UIGraphicsGetCurrentContext();

// The top context's contents as an image at its scale, orientation up; absent without one.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();

// Pops the top context; does nothing when there is none.
void UIGraphicsEndImageContext();

}  // namespace platform

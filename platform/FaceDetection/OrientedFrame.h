#pragma once

#include <memory>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/FaceDetection/GrayPlane.h"
#include "platform/UIKit/UIImage.h"

namespace platform {

// A BGRA camera frame read upright, as its orientation says (UIImage's meaning of the eight
// orientations): grey upright copies of parts of it, and points carried between the upright frame
// and the bitmap. Positions are in pixels with the origin at the top left corner of the first
// pixel, so a pixel's centre lies at +0.5.
class OrientedFrame {
  public:
    OrientedFrame(std::shared_ptr<const CVPixelBuffer> pixels, UIImage::Orientation orientation);

    CGSize uprightSize() const;
    // Whether the upright frame is a mirror image (the person's left eye on the viewer's left).
    bool mirrored() const;

    CGPoint toUpright(CGPoint bitmap) const;
    CGPoint toBitmap(CGPoint upright) const;
    CGRect toBitmap(const CGRect& upright) const;

    // The part `uprightRect` of the upright frame, widened to whole pixels and limited to the
    // frame, in grey, each side scaled by about `scale` (box filter when shrinking): the very
    // pixels the same picture stored upright gives. An empty plane when nothing of the frame is
    // left.
    GrayPlane grayUpright(const CGRect& uprightRect, double scale) const;

  private:
    std::shared_ptr<const CVPixelBuffer> pixels_;
    BitmapTurn turn_;
};

}  // namespace platform

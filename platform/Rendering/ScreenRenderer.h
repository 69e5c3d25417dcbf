#pragma once

#include <memory>

#include "platform/Rendering/ScreenPicture.h"
#include "platform/Rendering/ScreenSnapshot.h"

namespace platform {

class CameraPicture;
class TextPainter;

// Draws snapshots of the screen with cairo and pango: the window's views back to front, each at
// its presentation values, with its edges snapped to whole pixels.
class ScreenRenderer {
  public:
    // Pictures of size() * scale pixels (780 x 1688 at 2).
    explicit ScreenRenderer(double scale = 2);
    ~ScreenRenderer();
    // Any thread; one renderer may be used by one thread at a time (keep one per thread).
    ScreenPicture draw(const ScreenSnapshot& snapshot) const;

    double scale() const { return scale_; }

  private:
    double scale_;
    // Fonts and buffers kept from picture to picture.
    std::shared_ptr<TextPainter> text_;
    std::shared_ptr<CameraPicture> camera_;
};

}  // namespace platform

#pragma once

#include "platform/Rendering/ScreenPicture.h"
#include "platform/Rendering/ScreenSnapshot.h"

namespace platform {

// Draws snapshots of the screen with cairo: the window's views back to front, each at its
// presentation values, edges snapped to whole pixels.
class ScreenRenderer {
  public:
    // Pictures of size() * scale pixels (780 x 1688 at 2).
    explicit ScreenRenderer(double scale = 2);
    // Any thread; one renderer may be used by one thread at a time (keep one per thread).
    ScreenPicture draw(const ScreenSnapshot& snapshot) const;

    double scale() const { return scale_; }

  private:
    double scale_;
};

}  // namespace platform

#pragma once

#include "platform/UIKit/UIGestureRecognizer.h"

namespace platform {

// A two-finger pinch: began, changed at each new scale, then ended or cancelled.
class UIPinchGestureRecognizer : public UIGestureRecognizer {
  public:
    explicit UIPinchGestureRecognizer(std::function<void(UIPinchGestureRecognizer&)> action = {})
        : UIGestureRecognizer(typed_(std::move(action))) {}

    // The distance between the fingers relative to the pinch's start.
    CGFloat scale = 1;
};

}  // namespace platform

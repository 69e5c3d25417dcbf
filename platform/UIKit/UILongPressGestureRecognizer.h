#pragma once

#include "platform/UIKit/UIGestureRecognizer.h"

namespace platform {

// A press held in place: began once held for `minimumPressDuration`, ended when released (or
// cancelled). A press released earlier fails without an action.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
  public:
    explicit UILongPressGestureRecognizer(
        std::function<void(UILongPressGestureRecognizer&)> action = {})
        : UIGestureRecognizer(typed_(std::move(action))) {}

    double minimumPressDuration = 0.5;
};

}  // namespace platform

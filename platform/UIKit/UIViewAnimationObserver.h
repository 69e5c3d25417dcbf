#pragma once

#include <functional>

namespace platform {

// Environment service: hears of every block animation as it starts, before its block sets the new
// values, so that a test can read the values a view is animated from (which the model values,
// set at once, no longer show). Main thread.
struct UIViewAnimationObserver {
    std::function<void(double duration)> willAnimate;
};

}  // namespace platform

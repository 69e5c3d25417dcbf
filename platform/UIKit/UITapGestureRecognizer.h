#pragma once

#include "platform/UIKit/UIGestureRecognizer.h"

namespace platform {

// Recognizes a number of taps in a row. It does not wait for a recognizer of more taps to fail:
// a double tap also recognizes a single-tap recognizer, once per tap.
class UITapGestureRecognizer : public UIGestureRecognizer {
  public:
    explicit UITapGestureRecognizer(std::function<void(UITapGestureRecognizer&)> action = {})
        : UIGestureRecognizer(typed_(std::move(action))) {}

    int numberOfTapsRequired = 1;

  private:
    friend class UIEventInjector;
    int tapsSoFar_ = 0;
};

}  // namespace platform

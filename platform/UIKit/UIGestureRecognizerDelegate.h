#pragma once

namespace platform {

class UIGestureRecognizer;

// Asked by a recognizer before it begins (or, for a discrete gesture, before it recognizes).
class UIGestureRecognizerDelegate {
  public:
    virtual ~UIGestureRecognizerDelegate() = default;
    // False makes the recognizer fail: its actions are not sent for this gesture.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& /*recognizer*/) { return true; }
};

}  // namespace platform

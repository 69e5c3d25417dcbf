#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/UIKit/UIGestureRecognizerDelegate.h"

namespace platform {

class UIView;

// Turns touches on its view into a gesture and sends its actions at each state change. A view
// holds its recognizers; the recognizer's view is a plain back-pointer, cleared when the view goes
// away. Recognizers attached to the same view or to views along one touch's path do not exclude
// one another: each gets the touch. Main thread only.
class UIGestureRecognizer {
  public:
    enum class State { possible, began, changed, ended, cancelled, failed };
    using Action = std::function<void(UIGestureRecognizer&)>;

    explicit UIGestureRecognizer(Action action = {});
    virtual ~UIGestureRecognizer() = default;
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    void addTarget(Action action);

    // A recognizer is back in `possible` once the actions of its final state have been sent.
    State state() const { return state_; }
    UIView* view() const { return view_; }
    // Where the gesture is, in `view`'s coordinates (null: the window's).
    CGPoint location(const UIView* view) const;

    bool isEnabled = true;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate;

    // Event delivery. Whether the recognizer may begin: enabled, and its delegate agrees.
    bool shouldBegin_();
    // Records the state and sends the actions (not for `failed`); a final state then resets.
    void setState_(State state);

  protected:
    template <class R>
    static Action typed_(std::function<void(R&)> action) {
        if (!action) return {};
        return [action = std::move(action)](UIGestureRecognizer& r) { action(static_cast<R&>(r)); };
    }

  private:
    friend class UIView;
    friend class UIEventInjector;

    UIView* view_ = nullptr;
    State state_ = State::possible;
    CGPoint locationInWindow_;
    std::vector<Action> actions_;
};

}  // namespace platform

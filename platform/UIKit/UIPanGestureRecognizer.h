#pragma once

#include "platform/UIKit/UIGestureRecognizer.h"

namespace platform {

// A drag: began, changed at each move, then ended or cancelled.
class UIPanGestureRecognizer : public UIGestureRecognizer {
  public:
    explicit UIPanGestureRecognizer(std::function<void(UIPanGestureRecognizer&)> action = {})
        : UIGestureRecognizer(typed_(std::move(action))) {}

    // How far the finger moved since the pan began (or since the last setTranslation). Views have
    // no transforms here, so the translation reads the same in every view.
    CGPoint translation(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);

  private:
    friend class UIEventInjector;
    CGPoint moved_;       // since the pan began
    CGPoint base_;        // the translation last set
    CGPoint movedAtSet_;  // `moved_` when it was set
};

}  // namespace platform

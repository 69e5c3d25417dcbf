#pragma once

#include <memory>

#include "platform/UIKit/UIView.h"

namespace platform {

class UIViewController;

// The top of a view tree on the screen. A window starts hidden; makeKeyAndVisible() shows it and
// makes its root controller's view appear. Events reach only views of a visible window.
class UIWindow : public UIView {
  public:
    // The screen's size in points.
    static CGRect screenBounds() { return {0, 0, 390, 844}; }

    explicit UIWindow(CGRect frame = screenBounds());

    const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
    // Replaces the root; in a visible window the old root disappears and the new one appears.
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    void makeKeyAndVisible();

    // The root controller followed through the controllers it presents.
    std::shared_ptr<UIViewController> topViewController() const;
    bool isTransitioning() const { return transitions_ > 0; }

    void beginTransition_() { ++transitions_; }
    void endTransition_() { --transitions_; }
    void scheduleLayout_();

  private:
    UIWindow* asWindow_() const override { return const_cast<UIWindow*>(this); }
    void showRoot_(std::shared_ptr<UIViewController> previous);

    std::shared_ptr<UIViewController> root_;
    int transitions_ = 0;
    bool layoutScheduled_ = false;
};

}  // namespace platform

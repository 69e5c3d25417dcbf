#pragma once

#include <functional>
#include <memory>
#include <vector>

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
    // The windows of the current environment that have been made visible and still exist, in the
    // order they were shown.
    static std::vector<std::shared_ptr<UIWindow>> visibleWindows();

    // The root controller followed through the controllers it presents.
    std::shared_ptr<UIViewController> topViewController() const;
    bool isTransitioning() const { return transitions_ > 0; }
    // Runs `block` once no presentation or dismissal runs in the window: at once when none does,
    // otherwise after the running ones have ended and their completions have run.
    void whenTransitionsEnd(std::function<void()> block);

    void beginTransition_() { ++transitions_; }
    void endTransition_() { --transitions_; }
    // After a transition's completion: runs the blocks waiting for the window to be still.
    void runTransitionWaiters_();
    void scheduleLayout_();

  private:
    UIWindow* asWindow_() const override { return const_cast<UIWindow*>(this); }
    void showRoot_(std::shared_ptr<UIViewController> previous);

    std::shared_ptr<UIViewController> root_;
    int transitions_ = 0;
    std::vector<std::function<void()>> transitionWaiters_;
    bool layoutScheduled_ = false;
};

}  // namespace platform

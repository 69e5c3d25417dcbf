/*
 * Shows a window's root controller, records shown windows in an environment service, and counts
 * the transitions running in the window. makeKeyAndVisible and setRootViewController both reach
 * showRoot_, which swaps the root view and runs an unanimated transition. The transition count
 * that transition_ raises and lowers gates whenTransitionsEnd, and each transition ends by calling
 * runTransitionWaiters_. scheduleLayout_ merges layout requests into one posted pass.
 */
#include "platform/UIKit/UIWindow.h"

#include "platform/Foundation/Environment.h"
#include "platform/UIKit/UIViewController.h"

namespace platform {

namespace {
// Environment service: the windows shown so far.
struct ShownWindows {
    std::vector<std::weak_ptr<UIView>> windows;
};
}  // namespace

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    // Because a window starts hidden, setting a root before makeKeyAndVisible only stores it;
    // showing the window makes it appear.
    isHidden = true;
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == root_) return;
    auto previous = std::move(root_);
    root_ = std::move(controller);
    if (!isHidden) showRoot_(std::move(previous));
}

void UIWindow::makeKeyAndVisible() {
    if (!isHidden) return;
    isHidden = false;
    Environment::current().service<ShownWindows>().windows.push_back(weak_from_this());
    showRoot_(nullptr);
}

void UIWindow::showRoot_(std::shared_ptr<UIViewController> previous) {
    UIViewController::Controllers leaving, arriving;
    std::vector<std::shared_ptr<UIView>> leavingViews;
    // The old root leaves only if its view is loaded and still in this window.
    if (previous && previous->viewIfLoaded() && previous->viewIfLoaded()->window() == this) {
        leaving.push_back(previous);
        leavingViews.push_back(previous->viewIfLoaded());
    }
    if (root_) {
        auto view = root_->view();
        view->setFrame(bounds());
        addSubview(view);
        // The root view goes to the back so views of presented controllers stay above it.
        sendSubviewToBack(view);
        arriving.push_back(root_);
    }
    UIViewController::transition_(*this, std::move(leaving), std::move(arriving),
                                  std::move(leavingViews), false, {}, {});
}

std::vector<std::shared_ptr<UIWindow>> UIWindow::visibleWindows() {
    auto& shown = Environment::current().service<ShownWindows>().windows;
    // Expired entries are removed first, so each lock below gives a live window.
    std::erase_if(shown, [](const auto& window) { return window.expired(); });
    std::vector<std::shared_ptr<UIWindow>> windows;
    for (const auto& weak : shown) {
        auto window = std::static_pointer_cast<UIWindow>(weak.lock());
        if (!window->isHidden) windows.push_back(std::move(window));
    }
    return windows;
}

std::shared_ptr<UIViewController> UIWindow::topViewController() const {
    auto controller = root_;
    while (controller && controller->presentedViewController()) {
        controller = controller->presentedViewController();
    }
    return controller;
}

void UIWindow::scheduleLayout_() {
    // The flag merges repeated requests into one posted pass; it is cleared before layout, so a
    // request made during the pass schedules another.
    if (layoutScheduled_) return;
    auto self = std::weak_ptr<UIView>(weak_from_this());
    // A window not owned by a shared_ptr has no weak reference and gets no scheduled layout.
    if (self.expired()) return;
    layoutScheduled_ = true;
    Environment::current().runtime().main().post([self] {
        auto window = self.lock();
        if (!window) return;
        static_cast<UIWindow&>(*window).layoutScheduled_ = false;
        window->layoutIfNeeded();
    });
}

void UIWindow::whenTransitionsEnd(std::function<void()> block) {
    if (!block) return;
    if (!isTransitioning()) {
        block();
        return;
    }
    transitionWaiters_.push_back(std::move(block));
}

void UIWindow::runTransitionWaiters_() {
    // A waiter may start a transition of its own: the rest then wait for that one too.
    while (!isTransitioning() && !transitionWaiters_.empty()) {
        auto block = std::move(transitionWaiters_.front());
        transitionWaiters_.erase(transitionWaiters_.begin());
        block();
    }
}

}  // namespace platform

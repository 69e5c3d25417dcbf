/*
 * Loads a controller's root view on first use, connecting the layout's outlets and button actions,
 * and runs modal presentation and dismissal as appearance transitions. present() and dismiss() set
 * the presented_/presenting_ links, add views to the window or pick the ones to remove, and then
 * hand off to transition_. transition_ raises the window's transition count, sends the
 * will-callbacks, and posts the end work to the main queue. presentationChain_ walks the
 * presenting links from the window's root up to this controller, so a full-screen presentation and
 * its dismissal know which views to take off and put back. A dismissal cuts its links only in the
 * posted end block, so the presenter keeps the presented controller until then.
 */
#include "platform/UIKit/UIViewController.h"

#include <algorithm>

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Environment.h"
#include "platform/Foundation/Print.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UINib.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

UIViewController::UIViewController(std::optional<std::string> nibName,
                                   std::shared_ptr<Bundle> bundle)
    : nibName_(std::move(nibName)), nibBundle_(std::move(bundle)) {}

UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
    if (view_) return view_;
    // setViewController_ and the action closures need a weak reference to this controller, and one
    // not yet owned by a shared_ptr has none, so asking too early (from a constructor, say) stops
    // the program.
    if (weak_from_this().expired()) {
        fatalError("UIViewController: the view was asked for before the controller was shared");
    }
    auto view = loadView();
    // Even a subclass's loadView that gives null leaves the controller with a screen-sized empty
    // view.
    if (!view) view = std::make_shared<UIView>(UIWindow::screenBounds());
    view_ = std::move(view);
    // view_ is set before viewDidLoad, so viewDidLoad can call view() and outlet() without loading
    // a second time.
    view_->setViewController_(weak_from_this());
    viewDidLoad();
    return view_;
}

std::shared_ptr<UIView> UIViewController::loadView() {
    if (!nibName_) return std::make_shared<UIView>(UIWindow::screenBounds());
    UINib nib = UINib::load(nibBundle_, *nibName_);
    // Outlets are held weakly, so outlet() gives null once the view is gone rather than keeping it
    // alive.
    for (auto& [name, view] : nib.outlets) outlets_[name] = view;
    for (auto& [button, action] : nib.actions) {
        // Only handlers bound before loading are connected; an unbound action prints and leaves
        // its button doing nothing.
        if (!actions_.count(action)) {
            print("Layout " + *nibName_ + ": no handler for the action '" + action + "'");
            continue;
        }
        // The closure holds the controller weakly, so a button inside its own view does not keep
        // the controller alive.
        button->addAction([self = weak_from_this(), action = action](UIButton& sender) {
            if (auto controller = self.lock()) controller->performAction_(action, sender);
        });
    }
    return nib.root;
}

std::shared_ptr<UIView> UIViewController::outlet(const std::string& name) const {
    auto it = outlets_.find(name);
    return it == outlets_.end() ? nullptr : it->second.lock();
}

void UIViewController::bindAction(const std::string& name, ActionHandler handler) {
    actions_[name] = std::move(handler);
}

void UIViewController::performAction_(const std::string& name, UIView& sender) {
    auto it = actions_.find(name);
    if (it == actions_.end()) return;
    // The handler is copied before the call because rebinding the name while it runs would destroy
    // the stored function.
    auto handler = it->second;  // the handler may rebind the name
    handler(*this, sender);
}

UIViewController::Controllers UIViewController::presentationChain_() {
    Controllers chain;
    // The chain is collected from this controller downward and then reversed; with A presenting B
    // presenting C, asking C gives C, B, A and returns A, B, C.
    for (auto controller = shared_from_this(); controller;
         controller = controller->presentingViewController()) {
        chain.push_back(controller);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

namespace {
bool isShownIn(const std::shared_ptr<UIViewController>& controller, const UIWindow* window) {
    const auto& view = controller->viewIfLoaded();
    return view && view->window() == window;
}
}  // namespace

void UIViewController::present(std::shared_ptr<UIViewController> controller, bool animated,
                               std::function<void()> completion) {
    if (!controller) return;
    // view_ is read directly, not view(), so presenting never loads the presenter's view; an
    // unloaded presenter has no window and is refused.
    UIWindow* window = view_ ? view_->window() : nullptr;
    const char* refusal = nullptr;
    if (!window) {
        refusal = "its view is not in a window";
    } else if (window->isTransitioning()) {
        refusal = "a transition is in progress";
    } else if (presented_) {
        refusal = "it already presents a view controller";
    } else if (controller.get() == this || controller->presentingViewController() ||
               isShownIn(controller, window)) {
        refusal = "that view controller is already shown";
    }
    if (refusal) {
        print(std::string("UIKit: cannot present a view controller: ") + refusal);
        return;
    }
    Controllers leaving;
    std::vector<std::shared_ptr<UIView>> leavingViews;
    // Only a full-screen presentation takes views off: each chain controller whose view is in the
    // window, this one included, disappears, and its view leaves when the transition ends.
    if (controller->modalPresentationStyle == UIModalPresentationStyle::fullScreen) {
        for (auto& shown : presentationChain_()) {
            if (!isShownIn(shown, window)) continue;
            leaving.push_back(shown);
            leavingViews.push_back(shown->view_);
        }
    }
    // The links are set before controller->view(), so the presented controller's viewDidLoad
    // already sees its presenting controller.
    presented_ = controller;
    controller->presenting_ = weak_from_this();
    auto view = controller->view();
    view->setFrame(window->bounds());
    window->addSubview(view);
    // The animation is recorded after addSubview, so animateTransition_ can read the window's
    // height.
    if (animated) controller->animateTransition_(true);
    transition_(*window, std::move(leaving), {controller}, std::move(leavingViews), animated, {},
                std::move(completion));
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
    // The presenter is this controller if it presents one, otherwise its own presenter; with
    // neither, top is null and the completion is only posted.
    auto presenter = presented_ ? shared_from_this() : presentingViewController();
    const auto& top = presenter ? presenter->presented_->viewIfLoaded() : nullptr;
    UIWindow* window = top ? top->window() : nullptr;
    if (!window) {
        // Posting rather than calling keeps the completion asynchronous even when there is nothing
        // to dismiss.
        if (completion) Environment::current().runtime().main().post(std::move(completion));
        return;
    }
    if (window->isTransitioning()) {
        print("UIKit: cannot dismiss a view controller: a transition is in progress");
        return;
    }
    Controllers leaving;  // the topmost first
    // Each controller is inserted at the front, so with A presenting B presenting C, A.dismiss
    // gives C, B: topmost first.
    for (auto shown = presenter->presented_; shown; shown = shown->presented_) {
        leaving.insert(leaving.begin(), shown);
    }
    std::vector<std::shared_ptr<UIView>> leavingViews;
    for (auto& shown : leaving) {
        // Controllers hidden by a full-screen presentation above them are marked too, though only
        // views in the window leave or animate.
        shown->beingDismissed_ = true;
        if (!isShownIn(shown, window)) continue;
        leavingViews.push_back(shown->view_);
        if (animated) shown->animateTransition_(false);
    }
    // Controllers that a full-screen presentation took off the screen come back beneath.
    Controllers arriving;
    Controllers chain = presenter->presentationChain_();
    for (auto& below : chain) {
        // Controllers a full-screen presentation removed are added back and get viewWillAppear;
        // view() loads a view if needed.
        if (isShownIn(below, window)) continue;
        window->addSubview(below->view());
        arriving.push_back(below);
    }
    // Going from the top of the chain down and sending each to the back leaves the root at the
    // very back, so the stack reads root first, upward.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (isShownIn(*it, window)) window->sendSubviewToBack((*it)->view_);
    }
    // Holding presenter and leaving keeps them alive until the end block runs unlink, before the
    // did-callbacks.
    auto unlink = [presenter, leaving] {
        presenter->presented_.reset();
        for (auto& shown : leaving) {
            shown->presenting_.reset();
            shown->presented_.reset();
            shown->beingDismissed_ = false;
        }
    };
    transition_(*window, leaving, std::move(arriving), std::move(leavingViews), animated,
                std::move(unlink), std::move(completion));
}

void UIViewController::animateTransition_(bool arriving) {
    CGRect shown = view_->frame();
    CGRect below = shown;
    // Cover-vertical starts or ends one window height lower; with a window 844 high and a frame at
    // y 0, it slides from or to y 844.
    below.origin.y += view_->window() ? view_->window()->bounds().height() : shown.height();
    if (modalTransitionStyle == UIModalTransitionStyle::crossDissolve) {
        // Cross-dissolve runs alpha between 0 and the view's current alpha, in the direction given
        // by `arriving`.
        view_->animateAlpha_(arriving ? 0 : view_->alpha, arriving ? view_->alpha : 0,
                             kTransitionDuration);
    } else {
        view_->animateFrame_(arriving ? below : shown, arriving ? shown : below,
                             kTransitionDuration);
    }
}

void UIViewController::transition_(UIWindow& window, Controllers leaving, Controllers arriving,
                                   std::vector<std::shared_ptr<UIView>> leavingViews, bool animated,
                                   std::function<void()> atEnd, std::function<void()> completion) {
    // A shared pointer to the window in the end block keeps the window alive until the transition
    // ends.
    auto shownWindow = std::static_pointer_cast<UIWindow>(window.shared_from_this());
    // The count rises before any callback, so present and dismiss called from a will-callback are
    // refused.
    shownWindow->beginTransition_();
    for (auto& controller : leaving) controller->viewWillDisappear(animated);
    for (auto& controller : arriving) controller->viewWillAppear(animated);
    shownWindow->layoutIfNeeded();
    auto end = [shownWindow, leaving = std::move(leaving), arriving = std::move(arriving),
                leavingViews = std::move(leavingViews), animated, atEnd = std::move(atEnd),
                completion = std::move(completion)] {
        for (auto& view : leavingViews) {
            if (view->window() == shownWindow.get()) view->removeFromSuperview();
        }
        if (atEnd) atEnd();
        // The count drops before the did-callbacks and completion, so they may start a new
        // transition; waiters run after the completion.
        shownWindow->endTransition_();
        for (auto& controller : leaving) controller->viewDidDisappear(animated);
        for (auto& controller : arriving) controller->viewDidAppear(animated);
        if (completion) completion();
        shownWindow->runTransitionWaiters_();
    };
    // Without animation the delay is 0, but the end still runs on a later main-queue turn.
    Environment::current().runtime().main().post(std::move(end),
                                                 animated ? kTransitionDuration : 0);
}

}  // namespace platform

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UIKit/UIModalPresentationStyle.h"
#include "platform/UIKit/UIView.h"

namespace platform {

class Bundle;
class UIWindow;

// Manages one screen: a root view loaded on first use, the appearance callbacks, and modal
// presentation. Controllers are made with std::make_shared and used on the main thread only.
//
// Appearance callbacks follow one order in every transition (presenting, dismissing, a window
// showing its root): the leaving controllers' viewWillDisappear, the arriving ones'
// viewWillAppear, a layout pass, then — `kTransitionDuration` later when animated, on the next
// main-queue turn otherwise — the leaving ones' viewDidDisappear, the arriving ones'
// viewDidAppear, and last the completion. While a transition runs, its window takes no touches.
class UIViewController : public std::enable_shared_from_this<UIViewController> {
  public:
    // The duration of every animated presentation and dismissal.
    static constexpr double kTransitionDuration = 0.35;

    // `nibName`: the layout <nibName>.json of `bundle` that the view is loaded from; without
    // one the view is an empty view the size of the screen.
    explicit UIViewController(std::optional<std::string> nibName = std::nullopt,
                              std::shared_ptr<Bundle> bundle = nullptr);
    virtual ~UIViewController();
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    const std::optional<std::string>& nibName() const { return nibName_; }
    const std::shared_ptr<Bundle>& nibBundle() const { return nibBundle_; }

    // The root view, loaded on first use (loadView(), outlets and actions connected, then
    // viewDidLoad()). Must not be asked for from a constructor.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    const std::shared_ptr<UIView>& viewIfLoaded() const { return view_; }

    // Lifecycle, each with an empty default.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // After each layout pass over the root view.
    virtual void viewDidLayoutSubviews() {}
    virtual bool shouldAutorotate() const { return true; }

    // The view the loaded layout connects to `name`; absent before the view loads, when the
    // layout does not connect the name, when the view has gone, or (typed form) when it is not a T.
    std::shared_ptr<UIView> outlet(const std::string& name) const;
    template <class T>
    std::shared_ptr<T> outlet(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(outlet(name));
    }

    // Handles the action a layout names on a button ("closeButtonTapp:"). Register handlers before
    // the view loads, as the class's own declarations; a layout action without a handler prints
    // one line at load and its button does nothing.
    using ActionHandler = std::function<void(UIViewController& self, UIView& sender)>;
    void bindAction(const std::string& name, ActionHandler handler);
    template <class C>
    void bindAction(const std::string& name, void (C::*method)(UIView&)) {
        bindAction(name, [method](UIViewController& self, UIView& sender) {
            (static_cast<C&>(self).*method)(sender);
        });
    }

    // Modal presentation. Presenting needs this controller's view in a window, no controller
    // presented by it yet and no transition running; otherwise it prints one line and does
    // nothing (the completion does not run). The presenter holds the presented controller until
    // its dismissal has ended.
    void present(std::shared_ptr<UIViewController> controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses the controller this one presents, or, when it presents none, this controller
    // itself, with every controller presented above it. With nothing to dismiss the completion
    // still runs, on the next main-queue turn; while a transition runs it prints one line and
    // does nothing.
    void dismiss(bool animated, std::function<void()> completion = {});

    // From the start of its dismissal until the dismissal has ended.
    bool isBeingDismissed() const { return beingDismissed_; }

    const std::shared_ptr<UIViewController>& presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const {
        return presenting_.lock();
    }

    UIModalPresentationStyle modalPresentationStyle = UIModalPresentationStyle::automatic;
    // Shown by the view's presentation values only: the model frame and alpha stay as they are.
    UIModalTransitionStyle modalTransitionStyle = UIModalTransitionStyle::coverVertical;

    // One appearance transition in `window` (see the class comment). `atEnd` runs before the
    // did-callbacks; `leavingViews` leave the window then.
    using Controllers = std::vector<std::shared_ptr<UIViewController>>;
    static void transition_(UIWindow& window, Controllers leaving, Controllers arriving,
                            std::vector<std::shared_ptr<UIView>> leavingViews, bool animated,
                            std::function<void()> atEnd, std::function<void()> completion);

  protected:
    // Makes the root view: by default from the layout, or an empty screen-sized view.
    virtual std::shared_ptr<UIView> loadView();

  private:
    void performAction_(const std::string& name, UIView& sender);
    // Records how the view moves while an animated presentation brings it in or a dismissal
    // takes it out.
    void animateTransition_(bool arriving);
    // The controllers from the window's root up to this one, through the presentations.
    Controllers presentationChain_();

    std::optional<std::string> nibName_;
    std::shared_ptr<Bundle> nibBundle_;
    std::shared_ptr<UIView> view_;
    std::map<std::string, std::weak_ptr<UIView>> outlets_;
    std::map<std::string, ActionHandler> actions_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    bool beingDismissed_ = false;
};

}  // namespace platform

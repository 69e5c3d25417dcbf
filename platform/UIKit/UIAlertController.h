#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UIKit/UIAlertAction.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIViewController.h"

namespace platform {

// An alert presented like any controller: a dimmed full-window view with its title, message and
// one button per action. Tapping a button dismisses the alert (animated) and then runs the
// action's handler. While it is shown, touches do not reach the screen beneath.
class UIAlertController : public UIViewController {
  public:
    enum class Style { actionSheet, alert };

    UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                      Style preferredStyle);
    static std::shared_ptr<UIAlertController> make(std::optional<std::string> title,
                                                   std::optional<std::string> message,
                                                   Style preferredStyle) {
        return std::make_shared<UIAlertController>(std::move(title), std::move(message),
                                                   preferredStyle);
    }

    // Adds a button; actions added after the view has loaded get no button.
    void addAction(std::shared_ptr<UIAlertAction> action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }

    // The button of the first action with this title, once the view has loaded.
    std::shared_ptr<UIButton> button(const std::string& title) const;
    // Taps that button as a user would; false when the tap did not reach it (no such action,
    // the alert not shown, covered, or in a transition).
    bool tapAction(const std::string& title);

    std::optional<std::string> title;
    std::optional<std::string> message;
    const Style preferredStyle;

  protected:
    std::shared_ptr<UIView> loadView() override;

  private:
    void actionTapped_(const std::shared_ptr<UIAlertAction>& action);

    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    std::vector<std::pair<std::shared_ptr<UIAlertAction>, std::shared_ptr<UIButton>>> buttons_;
};

}  // namespace platform

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UIKit/UIView.h"

namespace platform {

// A button whose actions run when a tap ends inside it (touch up inside). A tap that one of the
// button's own gesture recognizers recognizes does not run them.
class UIButton : public UIView {
  public:
    using Action = std::function<void(UIButton&)>;

    using UIView::UIView;
    // Decodes "title" and "enabled" beside the view's attributes.
    explicit UIButton(NSCoder& coder);

    void addAction(Action action);
    // Runs the touch-up-inside actions now, in the order they were added, enabled or not.
    void sendActions();

    bool isEnabled = true;
    std::optional<std::string> title;

  private:
    std::vector<Action> actions_;
};

}  // namespace platform

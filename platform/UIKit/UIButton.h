#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// A button whose actions run when a tap ends inside it (touch up inside). A tap that one of the
// button's own gesture recognizers recognizes does not run them.
class UIButton : public UIView {
  public:
    using Action = std::function<void(UIButton&)>;

    using UIView::UIView;
    // Decodes "title", "enabled", "titleColor", "fontSize", "fontWeight" and "image" beside the
    // view's attributes.
    explicit UIButton(NSCoder& coder);

    void addAction(Action action);
    // Runs the touch-up-inside actions now, in the order they were added, enabled or not.
    void sendActions();

    bool isEnabled = true;
    std::optional<std::string> title;
    // The title is drawn on one line, centred; an image is drawn centred at its own size, beneath.
    UIColor titleColor = UIColor::whiteColor();
    UIFont titleFont = UIFont::systemFont(17);
    std::shared_ptr<UIImage> image;

  private:
    std::vector<Action> actions_;
};

}  // namespace platform

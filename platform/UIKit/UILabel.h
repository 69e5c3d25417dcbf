#pragma once

#include <optional>
#include <string>

#include "platform/UIKit/UIView.h"

namespace platform {

// A line of text.
class UILabel : public UIView {
  public:
    using UIView::UIView;
    // Decodes "text" beside the view's attributes.
    explicit UILabel(NSCoder& coder);

    std::optional<std::string> text;
};

}  // namespace platform

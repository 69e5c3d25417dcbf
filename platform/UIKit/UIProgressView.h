#pragma once

#include <optional>

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// A progress bar. `progress` is kept as set; a value outside 0 … 1 draws as the nearer end.
class UIProgressView : public UIView {
  public:
    using UIView::UIView;
    // Decodes "progress", "progressTintColor" and "trackTintColor" beside the view's attributes.
    explicit UIProgressView(NSCoder& coder);

    float progress = 0;
    std::optional<UIColor> progressTintColor;
    std::optional<UIColor> trackTintColor;
};

}  // namespace platform

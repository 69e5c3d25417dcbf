#pragma once

#include <memory>

#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIView.h"
#include "platform/UIKit/UIViewContentMode.h"

namespace platform {

// Shows an image.
class UIImageView : public UIView {
  public:
    using UIView::UIView;
    // Decodes "image" (a PNG of the layout's bundle) and "contentMode" (scaleToFill,
    // scaleAspectFit, scaleAspectFill, center) beside the view's attributes.
    explicit UIImageView(NSCoder& coder);

    std::shared_ptr<UIImage> image;
    UIViewContentMode contentMode = UIViewContentMode::scaleToFill;
};

}  // namespace platform

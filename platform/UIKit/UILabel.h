#pragma once

#include <optional>
#include <string>

#include "platform/UIKit/NSTextAlignment.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// Text in a box: wrapped at word boundaries to at most `numberOfLines` lines (0: as many as it
// needs), the lines centred vertically in the box.
class UILabel : public UIView {
  public:
    using UIView::UIView;
    // Decodes "text", "fontSize", "fontWeight" (regular, bold), "textColor", "textAlignment"
    // (left, center, right, natural) and "numberOfLines" beside the view's attributes.
    explicit UILabel(NSCoder& coder);

    std::optional<std::string> text;
    UIFont font;
    UIColor textColor = UIColor::blackColor();
    NSTextAlignment textAlignment = NSTextAlignment::natural;
    int numberOfLines = 1;
};

// `font` with the "fontSize" and "fontWeight" a layout gives (labels, button titles).
UIFont decodeFont(NSCoder& coder, UIFont font);

}  // namespace platform

/*
 * Decodes a progress bar's value and both tint colours after the view's own attributes; an absent
 * colour stays empty.
 */
#include "platform/UIKit/UIProgressView.h"

#include "platform/UIKit/NSCoder.h"

namespace platform {

UIProgressView::UIProgressView(NSCoder& coder)
    : UIView(coder),
      progressTintColor(coder.decodeColor("progressTintColor")),
      trackTintColor(coder.decodeColor("trackTintColor")) {
    if (auto value = coder.decodeDouble("progress", 0, 1)) progress = static_cast<float>(*value);
}

}  // namespace platform

/*
 * Decodes an image view from its view attributes, its image and a content mode chosen by name from
 * four; an absent or unlisted name leaves the default content mode.
 */
#include "platform/UIKit/UIImageView.h"

#include "platform/UIKit/NSCoder.h"

namespace platform {

UIImageView::UIImageView(NSCoder& coder) : UIView(coder), image(coder.decodeImage("image")) {
    if (auto mode = coder.decodeChoice<UIViewContentMode>(
            "contentMode", {{"scaleToFill", UIViewContentMode::scaleToFill},
                            {"scaleAspectFit", UIViewContentMode::scaleAspectFit},
                            {"scaleAspectFill", UIViewContentMode::scaleAspectFill},
                            {"center", UIViewContentMode::center}})) {
        contentMode = *mode;
    }
}

}  // namespace platform

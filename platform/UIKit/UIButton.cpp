/*
 * Builds a button from coded attributes and keeps its touch-up-inside actions, which sendActions()
 * runs in the order they were added.
 */
#include "platform/UIKit/UIButton.h"

#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UILabel.h"

namespace platform {

UIButton::UIButton(NSCoder& coder) : UIView(coder), title(coder.decodeString("title")) {
    // Absent keys leave the member defaults (enabled, white title, 17-point system font) in place;
    // decodeFont is given the current font to fall back on.
    if (auto value = coder.decodeBool("enabled")) isEnabled = *value;
    if (auto color = coder.decodeColor("titleColor")) titleColor = *color;
    titleFont = decodeFont(coder, titleFont);
    image = coder.decodeImage("image");
}

void UIButton::addAction(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void UIButton::sendActions() {
    // Holds a strong reference while the actions run, so an action that drops the button's other
    // owners cannot destroy it mid-loop; the reference stays empty when no shared_ptr owns the
    // button.
    auto keepAlive = weak_from_this().lock();
    // Actions added during the run wait for the next call.
    auto actions = actions_;  // an action may add another
    for (auto& action : actions) action(*this);
}

}  // namespace platform

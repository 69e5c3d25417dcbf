/*
 * Builds the alert's view from its title, message and actions: labels first, then button rows, and
 * the box is sized and centred once its height is known. A tap reaches the controller through a
 * weak reference; the controller dismisses itself and then runs the action's handler. button and
 * tapAction only find buttons after loadView has run.
 */
#include "platform/UIKit/UIAlertController.h"

#include <cmath>

#include "platform/UIKit/TextMetrics.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

namespace {
constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kMargin = 16;
// 238 points: the box width less one margin on each side.
constexpr double kTextWidth = kBoxWidth - 2 * kMargin;
constexpr double kHairline = 0.5;

void addHairline(UIView& box, CGRect frame) {
    auto line = std::make_shared<UIView>(frame);
    line->backgroundColor = UIColor::withWhite(0.75, 1);
    box.addSubview(line);
}

// A centred label of as many lines as its text needs, placed at `y`; advances `y` past it.
void addTextLabel(UIView& box, const std::optional<std::string>& text, UIFont font, double& y) {
    // An absent or empty text adds no label and no advance, so an alert with neither title nor
    // message starts its buttons at 34.
    if (!text || text->empty()) return;
    double height = TextMetrics::size(*text, font, kTextWidth).height;
    auto label = std::make_shared<UILabel>(CGRect{kMargin, y, kTextWidth, height});
    label->text = text;
    label->font = font;
    label->textAlignment = NSTextAlignment::center;
    label->numberOfLines = 0;
    box.addSubview(label);
    y += height + 4;
}
}  // namespace

UIAlertController::UIAlertController(std::optional<std::string> title,
                                     std::optional<std::string> message, Style preferredStyle)
    : title(std::move(title)), message(std::move(message)), preferredStyle(preferredStyle) {
    modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
}

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
    // A null action is dropped, so loadView can dereference every stored action.
    if (action) actions_.push_back(std::move(action));
}

// A rounded box in the middle of a dimmed window: the title in bold and the message, each
// wrapped to the lines it needs, then the buttons under a hairline.
std::shared_ptr<UIView> UIAlertController::loadView() {
    CGRect screen = UIWindow::screenBounds();
    auto dimming = std::make_shared<UIView>(screen);
    dimming->backgroundColor = UIColor::blackColor().withAlphaComponent(0.4);
    // Zero height until the rows are laid out; setFrame below sizes and centres it. clipsToBounds
    // keeps the buttons inside the rounded corners.
    auto box = std::make_shared<UIView>(CGRect{0, 0, kBoxWidth, 0});
    box->backgroundColor = UIColor::withWhite(0.97, 1);
    box->clipsToBounds = true;
    box->layer()->cornerRadius = 14;
    dimming->addSubview(box);
    double y = 20;
    addTextLabel(*box, title, UIFont::boldSystemFont(17), y);
    addTextLabel(*box, message, UIFont::systemFont(13), y);
    y += 14;
    // Two actions share one row, split by an upright hairline; more stack, a row each.
    const bool sideBySide = actions_.size() == 2;
    // With two actions, each button is (270 − 0.5) / 2 = 134.75 wide. The second starts at 135.25,
    // after the upright hairline at 134.75.
    const double width = sideBySide ? (kBoxWidth - kHairline) / 2 : kBoxWidth;
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        const auto& action = actions_[i];
        const double x = sideBySide ? double(i) * (width + kHairline) : 0;
        if (!sideBySide || i == 0) addHairline(*box, {0, y, kBoxWidth, kHairline});
        if (sideBySide && i == 1)
            addHairline(*box, {width, y, kHairline, kButtonHeight + kHairline});
        auto button = std::make_shared<UIButton>(CGRect{x, y + kHairline, width, kButtonHeight});
        button->title = action->title;
        button->titleColor = UIColor(0, 0.48, 1, 1);
        button->titleFont = action->style == UIAlertAction::Style::cancel
                                ? UIFont::boldSystemFont(17)
                                : UIFont::systemFont(17);
        button->isEnabled = action->isEnabled;
        // Weak, because the controller holds the button, which holds this closure.
        // shared_from_this needs the controller to be owned by a shared_ptr, as make provides.
        std::weak_ptr<UIAlertController> self =
            std::static_pointer_cast<UIAlertController>(shared_from_this());
        button->addAction([self, action](UIButton&) {
            if (auto alert = self.lock()) alert->actionTapped_(action);
        });
        box->addSubview(button);
        buttons_.emplace_back(action, button);
        // Side by side, y advances only after the second button, so both buttons share one row.
        if (!sideBySide || i == 1) y += kButtonHeight + kHairline;
    }
    box->setFrame(
        {(screen.width() - kBoxWidth) / 2, std::round((screen.height() - y) / 2), kBoxWidth, y});
    return dimming;
}

std::shared_ptr<UIButton> UIAlertController::button(const std::string& title) const {
    for (const auto& [action, button] : buttons_) {
        // Optional equality means an untitled action never matches, and the first match wins.
        if (action->title == title) return button;
    }
    return nullptr;
}

bool UIAlertController::tapAction(const std::string& title) {
    auto target = button(title);
    return target && UIEventInjector::tap(target);
}

void UIAlertController::actionTapped_(const std::shared_ptr<UIAlertAction>& action) {
    // Checked again here because the button's flag was copied when the view loaded and may have
    // changed since.
    if (!action->isEnabled) return;
    // The handler runs in the dismissal's completion, after the alert is gone; capturing the
    // action keeps it alive until then.
    dismiss(true, [action] {
        if (action->handler) action->handler(*action);
    });
}

}  // namespace platform

#include "platform/UIKit/UIAlertController.h"

#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

namespace {
constexpr double kBoxWidth = 270;
constexpr double kLineHeight = 44;
}  // namespace

UIAlertController::UIAlertController(std::optional<std::string> title,
                                     std::optional<std::string> message, Style preferredStyle)
    : title(std::move(title)), message(std::move(message)), preferredStyle(preferredStyle) {
    modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
}

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
    if (action) actions_.push_back(std::move(action));
}

std::shared_ptr<UIView> UIAlertController::loadView() {
    CGRect screen = UIWindow::screenBounds();
    auto dimming = std::make_shared<UIView>(screen);
    dimming->backgroundColor = UIColor::blackColor().withAlphaComponent(0.4);
    double lines = 2 + double(actions_.size());
    auto box = std::make_shared<UIView>(CGRect{(screen.width() - kBoxWidth) / 2,
                                               (screen.height() - lines * kLineHeight) / 2,
                                               kBoxWidth, lines * kLineHeight});
    box->backgroundColor = UIColor::whiteColor();
    dimming->addSubview(box);
    double y = 0;
    for (const auto& text : {title, message}) {
        auto label = std::make_shared<UILabel>(CGRect{0, y, kBoxWidth, kLineHeight});
        label->text = text;
        box->addSubview(label);
        y += kLineHeight;
    }
    for (const auto& action : actions_) {
        auto button = std::make_shared<UIButton>(CGRect{0, y, kBoxWidth, kLineHeight});
        button->title = action->title;
        button->isEnabled = action->isEnabled;
        std::weak_ptr<UIAlertController> self =
            std::static_pointer_cast<UIAlertController>(shared_from_this());
        button->addAction([self, action](UIButton&) {
            if (auto alert = self.lock()) alert->actionTapped_(action);
        });
        box->addSubview(button);
        buttons_.emplace_back(action, button);
        y += kLineHeight;
    }
    return dimming;
}

std::shared_ptr<UIButton> UIAlertController::button(const std::string& title) const {
    for (const auto& [action, button] : buttons_) {
        if (action->title == title) return button;
    }
    return nullptr;
}

bool UIAlertController::tapAction(const std::string& title) {
    auto target = button(title);
    return target && UIEventInjector::tap(target);
}

void UIAlertController::actionTapped_(const std::shared_ptr<UIAlertAction>& action) {
    if (!action->isEnabled) return;
    dismiss(true, [action] {
        if (action->handler) action->handler(*action);
    });
}

}  // namespace platform

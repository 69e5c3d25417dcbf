/*
 * An alert button's fixed title, style and handler, plus an enabled flag that the alert controller
 * reads when it builds and taps buttons.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// One button of an alert.
class UIAlertAction {
  public:
    enum class Style { defaultStyle, cancel, destructive };
    using Handler = std::function<void(UIAlertAction&)>;

    UIAlertAction(std::optional<std::string> title, Style style, Handler handler = {})
        : title(std::move(title)), style(style), handler(std::move(handler)) {}
    static std::shared_ptr<UIAlertAction> make(std::optional<std::string> title, Style style,
                                               Handler handler = {}) {
        return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
    }

    const std::optional<std::string> title;
    const Style style;
    const Handler handler;
    // Copied to the button when the alert's view loads, and checked again when the button is
    // tapped.
    bool isEnabled = true;
};

}  // namespace platform

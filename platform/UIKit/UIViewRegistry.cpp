/*
 * Keeps the process-wide map from the class names a layout uses to factories that build views from
 * a coder. The constructor registers the platform's five classes, and add and factory take the
 * same mutex.
 */
#include "platform/UIKit/UIViewRegistry.h"

#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIProgressView.h"

namespace platform {

UIViewRegistry::UIViewRegistry() {
    add<UIView>("UIView");
    add<UILabel>("UILabel");
    add<UIImageView>("UIImageView");
    add<UIProgressView>("UIProgressView");
    add<UIButton>("UIButton");
}

UIViewRegistry& UIViewRegistry::shared() {
    // A function-local static is built once on first use, so a Registrar in another file can use
    // it while static objects are being set up.
    static UIViewRegistry registry;
    return registry;
}

void UIViewRegistry::add(const std::string& name, Factory factory) {
    std::lock_guard lock(mutex_);
    factories_[name] = std::move(factory);
}

UIViewRegistry::Factory UIViewRegistry::factory(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = factories_.find(name);
    // An unknown name gives an empty Factory; a copy is returned, so the caller runs it after the
    // lock is released.
    return it == factories_.end() ? Factory() : it->second;
}

}  // namespace platform

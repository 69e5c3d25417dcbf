/*
 * Walks a window's chain of presented controllers from the root and returns the first one that is
 * a capture screen, or null when the chain has none.
 */
#include "host/run/CaptureScreen.h"

#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/UIKit/UIWindow.h"

namespace host {

std::shared_ptr<lumora::LivenessDetectionViewController> CaptureScreen::of(
    const platform::UIWindow& window) {
    for (auto controller = window.rootViewController(); controller;
         controller = controller->presentedViewController()) {
        if (auto screen =
                std::dynamic_pointer_cast<lumora::LivenessDetectionViewController>(controller)) {
            return screen;
        }
    }
    return nullptr;
}

}  // namespace host

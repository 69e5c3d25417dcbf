#pragma once

#include <memory>

namespace lumora {
class LivenessDetectionViewController;
}
namespace platform {
class UIWindow;
}

namespace host {

// Finds the capture screen among the controllers a window shows.
class CaptureScreen {
  public:
    // The capture screen presented in `window` (below an alert, if one shows), or nothing.
    static std::shared_ptr<lumora::LivenessDetectionViewController> of(
        const platform::UIWindow& window);
};

}  // namespace host

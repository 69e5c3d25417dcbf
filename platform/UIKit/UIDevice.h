#pragma once

#include <atomic>

#include "platform/UIKit/UIDeviceOrientation.h"

namespace platform {

// The device the application runs on. One per environment; tests turn it. The fields may be read
// on any thread (the frame queue reads the orientation).
class UIDevice {
  public:
    static UIDevice& current();

    std::atomic<UIDeviceOrientation> orientation{UIDeviceOrientation::portrait};
    std::atomic<bool> isMultitaskingSupported{true};
};

}  // namespace platform
